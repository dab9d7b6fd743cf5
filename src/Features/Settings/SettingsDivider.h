#pragma once

#include <QWidget>

// A one-pixel horizontal rule in the palette's line colour.
class SettingsDivider : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
