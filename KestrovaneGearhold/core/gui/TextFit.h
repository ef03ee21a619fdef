// Size of a widget that shows text: the design's size is the least it takes;
// a longer translation or a larger font makes it grow to what its text needs.
#pragma once

class QWidget;

// At least width x height (0: no least size in that direction), otherwise what
// the widget's size hint asks (text, font, icon, style-sheet padding) when a
// layout places it.
void SizeFromText(QWidget* widget, int width, int height);

// A panel of the design's width x height that gives up to 150 rows of its
// height where the window is shorter than the design (a small screen, down to
// 1280 x 720 less a task bar): its content has room to spare at the bottom.
void SizeUpToDesign(QWidget* widget, int width, int height);
