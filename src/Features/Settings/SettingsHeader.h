#pragma once

#include <QPointer>
#include <QWidget>

class TechCardShadow;

// The top of the settings window: "CONTROL SURFACE", the caption, and on the right a pill with
// the current toggle-drawer shortcut.
class SettingsHeader : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsHeader(QWidget* parent = nullptr);

    QString shortcutText() const { return m_shortcut; }
    void setShortcutText(const QString& text);

    static QString title() { return QStringLiteral("CONTROL SURFACE"); }
    static QString caption() { return QStringLiteral("Local clipboard manager \u00b7 V0.1"); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF pillRect() const;

    QString m_shortcut;
    QPointer<TechCardShadow> m_pillShadow;
};
