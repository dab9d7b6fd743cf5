/*
 * Holds what the drawer shows beside the list, and emits the matching signal after every store.
 * setBannerMessage ties the tone to the message, and reportFailure logs before it sets the banner.
 * setProResult runs the three result setters in order, so each one emits its own signal. holdBusy
 * returns a ProBusyScope whose setter lambda captures this and calls setProBusyState: the state is
 * set when the scope is made and cleared when it is destroyed, so the scope must not be destroyed
 * after this object unless it was released.
 */
#include "Services/Clipboard/DrawerStatus.h"

#include "Services/Clipboard/ProBusyScope.h"

#include <QLoggingCategory>

DrawerStatus::DrawerStatus(QObject* parent)
    : QObject(parent)
{ }

DrawerStatus::~DrawerStatus() = default;

void DrawerStatus::setBannerMessage(const std::optional<QString>& message, BannerTone tone)
{
    m_bannerMessage = message;
    // Clearing the banner also resets the tone, so bannerTone() never reports a failure while
    // there is no message.
    m_bannerTone = message ? tone : BannerTone::plain;
    Q_EMIT bannerMessageChanged(m_bannerMessage);
}

void DrawerStatus::reportFailure(const QLoggingCategory& category, const QString& logLine,
    const QString& banner, QtMsgType level, BannerTone tone)
{
    if (level == QtWarningMsg) {
        // The "%s" format keeps any percent sign in logLine from being read as a format directive.
        qCWarning(category, "%s", qUtf8Printable(logLine));
    } else {
        qCCritical(category, "%s", qUtf8Printable(logLine));
    }
    setBannerMessage(banner, tone);
}

QString DrawerStatus::withReason(const QString& sentence, const QString& reason)
{
    QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) {
        return sentence;
    }
    // trimmed is not empty here, so index 0 exists. Example: ("Copy failed.", " disk full ") gives
    // "Copy failed. Disk full."
    trimmed[0] = trimmed[0].toUpper();
    if (!trimmed.endsWith(QLatin1Char('.'))) {
        trimmed += QLatin1Char('.');
    }
    return sentence + QLatin1Char(' ') + trimmed;
}

void DrawerStatus::setProResultTitle(const std::optional<QString>& title)
{
    m_proResultTitle = title;
    Q_EMIT proResultTitleChanged(m_proResultTitle);
}

void DrawerStatus::setProResultText(const std::optional<QString>& text)
{
    m_proResultText = text;
    Q_EMIT proResultTextChanged(m_proResultText);
}

void DrawerStatus::setProResultClipID(const std::optional<QString>& clipID)
{
    m_proResultClipID = clipID;
    Q_EMIT proResultClipIDChanged(m_proResultClipID);
}

void DrawerStatus::setProResult(
    std::optional<QString> title, std::optional<QString> text, std::optional<QString> clipID)
{
    setProResultTitle(title);
    setProResultText(text);
    setProResultClipID(clipID);
}

void DrawerStatus::setProBusyState(std::optional<ProBusyKind> state)
{
    m_proBusyState = state;
    Q_EMIT proBusyStateChanged(m_proBusyState);
}

std::unique_ptr<ProBusyScope> DrawerStatus::holdBusy(ProBusyKind kind)
{
    return std::make_unique<ProBusyScope>(
        kind, [this](std::optional<ProBusyKind> state) { setProBusyState(state); });
}
