#include "desktop/element.h"

#include <charconv>

namespace dunlin {

std::string textOf(const AxValue& value) {
  if (const auto* s = value.get<std::string>()) return *s;
  if (const auto* n = value.get<AxNumber>()) {
    if (n->kind != AxNumber::Kind::fraction) return std::to_string(n->integer);
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, n->value);  // shortest form that reads back
    return std::string(buf, res.ptr);
  }
  return "";
}

std::string textOf(const AxRead& read) {
  if (read.err != axerr::success) return "";
  return textOf(read.value);
}

std::optional<Rect> rectOf(const AxRead& position, const AxRead& size) {
  if (!position.ok() || !size.ok()) return std::nullopt;
  Rect r;
  if (const auto* pt = position.value.get<AxPoint>()) {
    r.x = pt->x;
    r.y = pt->y;
  }
  if (const auto* sz = size.value.get<AxSize>()) {
    r.width = sz->width;
    r.height = sz->height;
  }
  return r;
}

std::vector<Element> elementsOf(const AxRead& read) {
  std::vector<Element> out;
  const auto* list = read.err == axerr::success ? read.value.get<AxList>() : nullptr;
  if (!list) return out;
  out.reserve(list->size());
  for (const AxValue& v : *list) {
    const auto* el = v.get<Element>();
    if (!el) return {};  // not a list of elements at all
    out.push_back(*el);
  }
  return out;
}

bool failedRead(std::int32_t err) {
  return err == axerr::cannotComplete || err == axerr::invalidElement;
}

AxRead readAnswered(Platform& p, const Element& el, std::string_view name) {
  AxRead r = p.copyAttribute(el, name);
  for (int again = 0; again < readAgainTimes && r.err == axerr::cannotComplete; ++again)
    r = p.copyAttribute(el, name);
  return r;
}

AxActions actionsAnswered(Platform& p, const Element& el) {
  AxActions a = p.copyActionNames(el);
  for (int again = 0; again < readAgainTimes && a.err == axerr::cannotComplete; ++again)
    a = p.copyActionNames(el);
  return a;
}

std::optional<AxValue> attr(Platform& p, const Element& el, std::string_view name) {
  AxRead r = p.copyAttribute(el, name);
  if (!r.ok()) return std::nullopt;
  return std::move(r.value);
}

std::string str(Platform& p, const Element& el, std::string_view name) {
  return textOf(p.copyAttribute(el, name));
}

std::string role(Platform& p, const Element& el) { return str(p, el, "AXRole"); }

std::optional<Rect> rect(Platform& p, const Element& el) {
  AxRead position = p.copyAttribute(el, "AXPosition");
  if (!position.ok()) return std::nullopt;  // the size is then not read
  return rectOf(position, p.copyAttribute(el, "AXSize"));
}

std::vector<Element> kids(Platform& p, const Element& el) {
  return elementsOf(p.copyAttribute(el, "AXChildren"));
}

std::vector<std::string> actions(Platform& p, const Element& el) {
  return p.copyActionNames(el).names;  // the code is not looked at
}

bool press(Platform& p, const Element& el) { return p.performAction(el, "AXPress") == 0; }

bool setValue(Platform& p, const Element& el, const std::string& text) {
  return p.setAttribute(el, "AXValue", AxValue{text}) == 0;
}

bool focusAndSet(Platform& p, const Element& el, const std::string& text) {
  p.setAttribute(el, "AXFocused", AxValue{AxNumber::boolean(true)});
  return setValue(p, el, text);
}

}  // namespace dunlin
