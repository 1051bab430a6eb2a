// The words the command prints for a conversion result: the window's texts, and for a
// system error code the system's own description after the number. And the form of
// every --json object.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "ConversionOptions.h"

namespace pelmor::cli {

// "Done" for 0, otherwise the failure text (no line break).
std::string ResultMessage(int32_t result);

// The words of a converted or refused document's line under the options it was converted
// with: the fact and, where there is one, the fix, from what the document's header, its
// name or its descriptor say; ResultMessage where they add nothing.
std::string DocumentMessage(const std::string& document, int32_t result, const ConversionReport& report,
                            const ConversionOptions& options);

// A stable word for a result, for --json: "not_pow2", "mode", "damaged", "empty",
// "not_found", ...; "" for success.
std::string ResultReason(int32_t result);

// ResultReason, told apart further by the document: "truncated" and "too_large" among
// the damaged.
std::string DocumentReason(const std::string& document, int32_t result, const ConversionOptions& options);

// The object on one line, with bytes that are not UTF-8 (a path may hold them) replaced.
std::string CompactJson(const nlohmann::ordered_json& value);

}  // namespace pelmor::cli
