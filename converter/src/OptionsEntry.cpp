/*
 * Translates between the public options struct and ConversionOptions, and exports the conversion
 * that takes the public form. Reading checks the size, flags and ranges before it copies a field,
 * so a refused struct never reaches ConvertDocument. Writing is the reverse mapping and checks
 * nothing.
 */
#include "OptionsEntry.h"

#include <cstring>

namespace pelmor {
namespace {

// Both functions cast these enums to or from the public numbers without a table, so a change to
// one of these values must stop the build.
static_assert(static_cast<int32_t>(MipFilter::Triangle) == PELMOR_MIP_TRIANGLE &&
              static_cast<int32_t>(MipFilter::Kaiser) == PELMOR_MIP_KAISER);
static_assert(static_cast<int32_t>(ResizeRule::Nearest) == PELMOR_RESIZE_NEAREST &&
              static_cast<int32_t>(ResizeRule::Down) == PELMOR_RESIZE_DOWN);

constexpr uint32_t kKnownFlags =
    PELMOR_OPTION_UNMATTE | PELMOR_OPTION_BLEED | PELMOR_OPTION_LINEAR | PELMOR_OPTION_ALL_KINDS;

}  // namespace

ConvertResult ReadPublicOptions(const PelmorOptions* options, ConversionOptions& out) {
  // Fields are copied only after the last check, so null options and every refusal leave the
  // defaults in out.
  out = ConversionOptions{};
  if (!options) return PELMOR_OK;
  // Only the size is read before it is known to cover the rest.
  uint32_t size;
  std::memcpy(&size, options, sizeof size);
  if (size != sizeof(PelmorOptions)) return PELMOR_ERROR_INVALID_PARAMETER;
  const PelmorOptions& o = *options;
  // One unknown bit refuses the whole call, even beside known ones.
  if ((o.flags & ~kKnownFlags) != 0) return PELMOR_ERROR_INVALID_PARAMETER;
  // The range checks come before the casts below, which would accept any number.
  if (o.mipFilter < PELMOR_MIP_BOX || o.mipFilter > PELMOR_MIP_KAISER) return PELMOR_ERROR_INVALID_PARAMETER;
  if (o.resize < PELMOR_RESIZE_NONE || o.resize > PELMOR_RESIZE_DOWN) return PELMOR_ERROR_INVALID_PARAMETER;
  // NaN fails both tests.
  if (!(o.alphaCoverage == 0.0 || (o.alphaCoverage > 0.0 && o.alphaCoverage < 1.0)))
    return PELMOR_ERROR_INVALID_PARAMETER;

  // Strict is the flag's inverse: flags of 0 give strict true, and PublicOptions turns it back the
  // same way.
  out.strict = (o.flags & PELMOR_OPTION_ALL_KINDS) == 0;
  out.unmatte = (o.flags & PELMOR_OPTION_UNMATTE) != 0;
  out.bleed = (o.flags & PELMOR_OPTION_BLEED) != 0;
  out.linear = (o.flags & PELMOR_OPTION_LINEAR) != 0;
  out.mipFilter = static_cast<MipFilter>(o.mipFilter);
  out.resize = static_cast<ResizeRule>(o.resize);
  out.alphaCoverage = o.alphaCoverage;
  return PELMOR_OK;
}

PelmorOptions PublicOptions(const ConversionOptions& options) {
  PelmorOptions o{};
  // ReadPublicOptions refuses a struct whose size differs from this.
  o.size = sizeof o;
  if (!options.strict) o.flags |= PELMOR_OPTION_ALL_KINDS;
  if (options.unmatte) o.flags |= PELMOR_OPTION_UNMATTE;
  if (options.bleed) o.flags |= PELMOR_OPTION_BLEED;
  if (options.linear) o.flags |= PELMOR_OPTION_LINEAR;
  o.mipFilter = static_cast<int32_t>(options.mipFilter);
  o.resize = static_cast<int32_t>(options.resize);
  o.alphaCoverage = options.alphaCoverage;
  return o;
}

}  // namespace pelmor

extern "C" PELMOR_API ConvertResult PELMOR_CALL PelmorConvertWithOptions(const char* path,
                                                                         const PelmorOptions* options) {
  pelmor::ConversionOptions resolved;
  if (const ConvertResult r = pelmor::ReadPublicOptions(options, resolved); r != PELMOR_OK) return r;
  return pelmor::ConvertDocument(path, resolved);
}
