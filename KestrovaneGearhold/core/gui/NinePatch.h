// Background scaling of the frameless windows: the four corners of the picture
// keep their pixels while edges and centre stretch.
#pragma once

#include <QPixmap>

// Scales `source` to tw x th. With both corner sizes <= 0, or when the picture
// or the target is smaller than two corners, it is a plain stretch. A null
// source gives a null pixmap. The source is never changed.
QPixmap ScaleNinePatchPixmap(const QPixmap& source, int cornerWidth, int cornerHeight, int tw, int th);
