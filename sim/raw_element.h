// Elements that a scene describes one attribute at a time, for the cases a
// generated window never shows: unreadable roles, odd values, half a
// rectangle, attributes that fail. docs/scene.md lists the form.
#pragma once

#include <string>

#include "ax_tree.h"
#include "json_read.h"

namespace dunlin::sim {

// Makes the element `desc` describes, and all below it, under `parent`
// (nullptr: a root). `pointer` is where `desc` lies inside the window's
// element description (its presses and writes find it there again). Throws
// SceneError for a malformed description.
Node* addRawElement(TreeBuilder& b, Node* parent, const At& desc, const std::string& key,
                    const std::string& pointer, std::int32_t pid, std::uint32_t window,
                    int depth = 0);

// How deep descriptions may nest (children, and elements in attributes).
inline constexpr int kMaxRawDepth = 100;

// Applies attribute overrides ({"AXName": attribute notation, ...}) to `n`;
// element values become detached elements keyed under `n`.
void putAttributes(TreeBuilder& b, Node& n, const At& attributes, int depth = 0);

// Checks a description without keeping anything; throws SceneError.
void checkRawElement(const At& desc);
void checkAttribute(const At& attribute);

}  // namespace dunlin::sim
