// One accessibility element at a time: every platform failure folded into a
// harmless result ("", an empty list, nullopt or false), so callers never see
// an error code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "seam/platform.h"

namespace dunlin {

// The text rules: a string as it is, a number in its decimal form (booleans
// "1" and "0"), anything else or a failed read "".
std::string textOf(const AxRead& read);
std::string textOf(const AxValue& value);

// The two-step rectangle from the reads of "AXPosition" and "AXSize": nullopt
// when either failed or gave no value; a value of the wrong kind counts as
// zero for its half.
std::optional<Rect> rectOf(const AxRead& position, const AxRead& size);

// The elements of a list of elements; empty on a failed read or any other
// value, a list holding anything but elements included.
std::vector<Element> elementsOf(const AxRead& read);

// A read the platform could not answer now ("cannot complete": busy, or past
// its time-out; or the element went stale), as opposed to one that answered
// "no such attribute": reading again may succeed.
bool failedRead(std::int32_t err);

// Times a read the workbench gave up on ("cannot complete") is asked again.
inline constexpr int readAgainTimes = 2;

// copyAttribute, asked again up to readAgainTimes while it cannot complete.
AxRead readAnswered(Platform& p, const Element& el, std::string_view name);
AxActions actionsAnswered(Platform& p, const Element& el);

std::optional<AxValue> attr(Platform& p, const Element& el, std::string_view name);
std::string str(Platform& p, const Element& el, std::string_view name);
std::string role(Platform& p, const Element& el);
std::optional<Rect> rect(Platform& p, const Element& el);
std::vector<Element> kids(Platform& p, const Element& el);
std::vector<std::string> actions(Platform& p, const Element& el);
bool press(Platform& p, const Element& el);
bool setValue(Platform& p, const Element& el, const std::string& text);
// Focuses the element (result ignored), then writes its value.
bool focusAndSet(Platform& p, const Element& el, const std::string& text);

}  // namespace dunlin
