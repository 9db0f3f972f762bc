// The parts of docs/guide.md that are made from the code, so that they
// cannot fall behind it: the fifteen elements, with the studio's words for
// each, and every finding of the rules table with what to do about it.
// The program guide_generator (kit/guide_main.cpp) prints them; a test
// compares them with the guide.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "format/SkinFormat.h"
#include "kit/example.h"

namespace kit {

// The markers the generated sections stand between in docs/guide.md.
inline constexpr std::string_view GuideElementsBegin =
    "<!-- elements: made by the target guide_sections from the code; do not edit -->";
inline constexpr std::string_view GuideElementsEnd = "<!-- end of elements -->";
inline constexpr std::string_view GuideFindingsBegin =
    "<!-- findings: made by the target guide_sections from kit/rules.cpp; do not edit -->";
inline constexpr std::string_view GuideFindingsEnd = "<!-- end of findings -->";

// A sentence or two for a designer on how the dock uses `element` and how
// to draw it; the studio's one line (ElementRole) says what it is.
std::string_view ElementAdvice(std::size_t element);

// The elements section: a heading per element, its picture (the example's
// image, under `imageFolder`, a path relative to the guide), what it is,
// where the dock draws it and the example's size, between the markers.
std::string GuideElementsSection(const std::array<ExampleImage, skin::SkinElementCount>& example,
                                 const std::string& imageFolder);

// The findings section: each rule's identifier, level, title, who shows
// it and what to do, between the markers.
std::string GuideFindingsSection();

}  // namespace kit
