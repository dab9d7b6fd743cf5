#pragma once

class QAbstractScrollArea;

// The look the preview's text views share: no background of their own (the content area
// shows through), the active theme's text colour and the accent for selections. Looked up
// again at every paint, so a theme change reaches a text view that is already open.
namespace PreviewTextStyle {

// Gives the view its transparent background once; call at construction.
void prepare(QAbstractScrollArea* view);
// Brings the view's colours up to the active theme; cheap when nothing changed.
void sync(QAbstractScrollArea* view);

} // namespace PreviewTextStyle
