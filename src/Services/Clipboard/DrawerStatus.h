#pragma once

#include "Pro/ProBusyKind.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

class ProBusyScope;
class QLoggingCategory;

// What the drawer shows about the program's work besides the list: the one-line banner, the
// latest action result (its title, text and the clip it belongs to) and the action in progress.
// The clipboard monitor publishes these under the same names; the action dispatcher and the
// monitor's own capture and history writes set them.
//
// GUI thread only. Every setter stores the value and then emits its signal, also when the value
// is unchanged.
class DrawerStatus : public QObject
{
    Q_OBJECT

public:
    explicit DrawerStatus(QObject* parent = nullptr);
    ~DrawerStatus() override;

    // How the banner is marked: a plain one by its text's own symbol, a failure by the failure
    // symbol, so that a copy that was not kept never shows a check mark.
    enum class BannerTone { plain, failure };

    const std::optional<QString>& bannerMessage() const { return m_bannerMessage; }
    BannerTone bannerTone() const { return m_bannerTone; }
    // The tone is set before bannerMessageChanged is emitted.
    void setBannerMessage(
        const std::optional<QString>& message, BannerTone tone = BannerTone::plain);
    // A failure the user is told of is in the log too: `logLine` goes to `category` as a warning
    // (QtWarningMsg) or an error (anything else), then `banner` is shown.
    void reportFailure(const QLoggingCategory& category, const QString& logLine,
        const QString& banner, QtMsgType level = QtCriticalMsg,
        BannerTone tone = BannerTone::plain);
    // `sentence` followed by the reason the system gave, as a sentence of its own.
    static QString withReason(const QString& sentence, const QString& reason);

    const std::optional<QString>& proResultTitle() const { return m_proResultTitle; }
    void setProResultTitle(const std::optional<QString>& title);
    const std::optional<QString>& proResultText() const { return m_proResultText; }
    void setProResultText(const std::optional<QString>& text);
    const std::optional<QString>& proResultClipID() const { return m_proResultClipID; }
    void setProResultClipID(const std::optional<QString>& clipID);
    // The three result fields, in that order; all absent clears the result.
    void setProResult(
        std::optional<QString> title, std::optional<QString> text, std::optional<QString> clipID);

    std::optional<ProBusyKind> proBusyState() const { return m_proBusyState; }
    void setProBusyState(std::optional<ProBusyKind> state);
    // The busy state `kind` until the scope goes.
    std::unique_ptr<ProBusyScope> holdBusy(ProBusyKind kind);

Q_SIGNALS:
    void bannerMessageChanged(const std::optional<QString>& bannerMessage);
    void proResultTitleChanged(const std::optional<QString>& proResultTitle);
    void proResultTextChanged(const std::optional<QString>& proResultText);
    void proResultClipIDChanged(const std::optional<QString>& proResultClipID);
    void proBusyStateChanged(std::optional<ProBusyKind> proBusyState);

private:
    std::optional<QString> m_bannerMessage;
    BannerTone m_bannerTone = BannerTone::plain;
    std::optional<QString> m_proResultTitle;
    std::optional<QString> m_proResultText;
    std::optional<QString> m_proResultClipID;
    std::optional<ProBusyKind> m_proBusyState;
};
