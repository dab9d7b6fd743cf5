#pragma once

#include <QWidget>

class DrawerSymbolButton;

// The drawer's header: the product name, "<n> clips • Local only • Private by design", the
// LIVE/PAUSED pill and the settings button.
class DrawerHeaderBar : public QWidget
{
    Q_OBJECT

public:
    explicit DrawerHeaderBar(QWidget* parent = nullptr);

    void setClipCount(int count);
    void setPaused(bool paused);
    int clipCount() const { return m_clipCount; }
    QString subtitleText() const;
    QString statusText() const;

    DrawerSymbolButton* settingsButton() const { return m_settings; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF pillRect() const;

    DrawerSymbolButton* m_settings;
    int m_clipCount = 0;
    bool m_paused = false;
};
