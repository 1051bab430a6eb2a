/*
 * Registers convert's texture options with CLI11 and turns what was parsed into the library's
 * ConversionOptions. Parsing only fills a TextureOptionValues, where an empty optional means the
 * option was not given. That difference is kept until ResolveTextureOptions, which must run after
 * parsing: only then can --quality be weighed against a filter named beside it.
 */
#include "commands/TextureOptions.h"

#include <CLI/CLI.hpp>

namespace pelmor::cli {

// CLI11 keeps references to the fields of v and writes them while it parses, so v must stay alive
// and in place until parsing is over.
void AddTextureOptions(CLI::App& convert, TextureOptionValues& v) {
  const char* group = "Texture options (any of them changes the texture's bytes against the window's)";
  convert.add_flag("--opaque", v.opaque,
                   "Take every texel's alpha as 255 (for a picture whose alpha means nothing, such as a 16-bit TGA "
                   "whose alpha bit no editor set); the colours stay as stored")
      ->group(group);
  convert.add_flag("--unmatte", v.unmatte,
                   "Remove the white matte Photoshop blends into a transparent document's merged colours")
      ->group(group);
  convert.add_flag("--bleed", v.bleed,
                   "Give fully transparent texels the colour of the nearest visible ones, so no fringe is filtered in")
      ->group(group);
  // IsMember compares case and all, so "kaiser" passes and "Kaiser" is a usage error.
  // ResolveTextureOptions relies on this spelling.
  convert.add_option("--mip-filter", v.mipFilter, "Filter of the mip chain: box (the library's 2 x 2 mean), triangle, kaiser")
      ->type_name("box|triangle|kaiser")
      ->check(CLI::IsMember({"box", "triangle", "kaiser"}))
      ->group(group);
  convert.add_flag("--linear", v.linear, "Filter colour in linear light (sRGB decoded and encoded again), also for --resize")
      ->group(group);
  convert.add_flag("--alpha-weighted", v.alphaWeighted,
                   "Weight each texel's colour by its alpha in the mip filters and --resize, so nearly transparent "
                   "texels do not tint the edges")
      ->group(group);
  convert
      .add_option("--alpha-coverage", v.alphaCoverage,
                  "REF (0 < REF < 1): keep the share of texels with alpha >= REF x 255 at every level, for alpha-tested textures")
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            // For a CLI11 validator an empty string means the value is good; any other string is
            // the error shown to the user.
            double ref = 0;
            try {
              size_t used = 0;
              // stod stops at the first character it cannot use: "0.5x" gives 0.5 with used 3 of
              // 4, which the next line refuses. Text with no number, or one out of range, throws
              // and is caught below.
              ref = std::stod(text, &used);
              if (used != text.size()) return "REF must be a number between 0 and 1";
            } catch (const std::exception&) {
              return "REF must be a number between 0 and 1";
            }
            // Written as what must hold, so that a NaN, which stod also reads, fails both
            // comparisons and is refused.
            return ref > 0 && ref < 1 ? std::string() : "REF must lie between 0 and 1, both excluded";
          },
          "REF", "0 < REF < 1"))
      ->type_name("REF")
      ->group(group);
  convert
      .add_option("--resize", v.resize,
                  "Resample sides that are not powers of two instead of refusing: nearest (in log2), up, down (Lanczos-3)")
      ->type_name("nearest|up|down")
      ->check(CLI::IsMember({"nearest", "up", "down"}))
      ->group(group);
  convert.add_flag("--layers", v.layers,
                   "Make a PSD's picture from its layers even where it holds a flattened image (one saved without "
                   "a flattened image is always made from its layers)")
      ->group(group);
  // Sets only v.quality; the options it stands for are left as given here and switched on in
  // ResolveTextureOptions.
  convert.add_flag("--quality", v.quality,
                   "Shorthand for --unmatte --bleed --mip-filter kaiser --linear --alpha-weighted (a --mip-filter given "
                   "beside it wins); "
                   "the texture differs from the window's")
      ->group(group);
}

ConversionOptions ResolveTextureOptions(const TextureOptionValues& v) {
  ConversionOptions o;
  o.opaque = v.opaque;
  // --quality can only add to the single flags: it turns these four on, and no flag here turns one
  // off again.
  o.unmatte = v.unmatte || v.quality;
  o.bleed = v.bleed || v.quality;
  o.linear = v.linear || v.quality;
  o.alphaWeighted = v.alphaWeighted || v.quality;
  o.layers = v.layers;
  // Must come before the test of v.mipFilter, so that a named filter overwrites it: --quality
  // alone gives Kaiser, --quality --mip-filter box gives Box. With neither, the library's default
  // stands.
  if (v.quality) o.mipFilter = MipFilter::Kaiser;
  if (v.mipFilter) {
    // Whatever is not "triangle" or "kaiser" becomes Box, so a value that did not pass the
    // option's check must be checked before it comes here.
    o.mipFilter = *v.mipFilter == "triangle" ? MipFilter::Triangle
                  : *v.mipFilter == "kaiser" ? MipFilter::Kaiser
                                             : MipFilter::Box;
  }
  if (v.alphaCoverage) o.alphaCoverage = *v.alphaCoverage;
  if (v.resize) {
    // As with the filter, an unknown word is not reported but falls to the last case, Nearest.
    o.resize = *v.resize == "up" ? ResizeRule::Up : *v.resize == "down" ? ResizeRule::Down : ResizeRule::Nearest;
  }
  return o;
}

}  // namespace pelmor::cli
