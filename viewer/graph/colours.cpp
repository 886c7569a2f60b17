/*
 * Converts between TColor, with red in the lowest byte, and QColor, going through RGB for other
 * colour models and dropping alpha.
 */
#include "viewer/graph/colours.h"

namespace tally {

QColor ToQColor(TColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

TColor FromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return static_cast<TColor>(rgb.red()) | (static_cast<TColor>(rgb.green()) << 8) |
           (static_cast<TColor>(rgb.blue()) << 16);
}

}  // namespace tally
