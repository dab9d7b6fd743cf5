#pragma once

#include "Utils/AppVisualTheme.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// The day/night switch: one button per theme (day first), the selected one filled with the
// accent colour. Bound two ways to a theme value: a click assigns it (also when it is already
// selected), and refresh() shows a value changed elsewhere.
class ThemeModePicker : public QWidget
{
    Q_OBJECT

public:
    using Getter = std::function<AppVisualTheme()>;
    using Setter = std::function<void(AppVisualTheme)>;

    ThemeModePicker(Getter selection, Setter setSelection, QWidget* parent = nullptr);

    AppVisualTheme selection() const { return m_get(); }
    QAbstractButton* button(AppVisualTheme theme) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

public Q_SLOTS:
    // Moves the highlight to the bound value.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(AppVisualTheme theme);
    QRectF buttonRect(int index) const;
    qreal highlightIndex() const;

    Getter m_get;
    Setter m_set;
    QAbstractButton* m_day = nullptr;
    QAbstractButton* m_night = nullptr;
    QVariantAnimation m_highlight;
    friend class ThemeModePickerButton;
};
