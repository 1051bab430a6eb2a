#include "commands/HelpFormat.h"

namespace pelmor::cli {

std::string PlainHelp::make_option_opts(const CLI::Option* option) const {
  if (!option->get_option_text().empty()) return " " + option->get_option_text();
  if (option->get_type_size() == 0) return "";
  // The type name carries each check's description after a ':'; the name alone is kept.
  std::string name = option->get_type_name();
  name = name.substr(0, name.find(':'));
  std::string text = name.empty() ? std::string() : " " + name;
  if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
  if (option->get_required()) text += " (required)";
  return text;
}

}  // namespace pelmor::cli
