/*
 * Turns full-width commas and 、 into ASCII commas, then splits on commas, trimming each piece and
 * dropping blank ones, so every separator counts alike.
 */
#include "lists/list_items.h"

#include "text/encoding.h"

namespace haoduan {

TextList listItems(std::string_view list) {
  static const Text fullComma = gbk("，");
  static const Text enumerationComma = gbk("、");
  Text normal = replaceText(list, fullComma, ",", true);
  normal = replaceText(normal, enumerationComma, ",", true);
  TextList items;
  for (const Text& piece : splitText(normal, ",")) {
    Text item = trimText(piece);
    if (!item.empty()) items.push_back(std::move(item));
  }
  return items;
}

}  // namespace haoduan
