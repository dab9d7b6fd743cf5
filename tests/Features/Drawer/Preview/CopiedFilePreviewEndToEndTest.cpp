#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/DocumentPreviewWindowController.h"
#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Features/Drawer/Preview/LargeDocumentPreview.h"
#include "Features/Drawer/Preview/OfficeDocumentPreview.h"
#include "Features/Drawer/Preview/VideoPreview.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Platform/X11ActiveWindow.h"
#include "Platform/X11Clipboard.h"
#include "Platform/X11KeystrokeSender.h"
#include "Platform/X11PointerMonitor.h"
#include "Platform/X11WindowManager.h"
#include "Pro/OCR/OCRService.h"
#include "Services/Clipboard/ClipboardMonitorTestSupport.h"
#include "Support/DistinctColours.h"
#include "Support/DrawnAgain.h"
#include "Support/PngFixtures.h"
#include "Support/PreviewReadiness.h"
#include "Support/ProcessTable.h"
#include "Support/RealInput.h"
#include "Support/RunUntil.h"
#include "Support/SavedEnvironment.h"
#include "Support/StallMeter.h"
#include "Utils/TechTheme.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

// Files copied in another program (text/uri-list from a separate X client) reach the real
// monitor, and the open drawer's pane shows them as the user sees them on the X server: a
// video's first frame, an office document's first page rendered by LibreOffice.

using namespace monitortest;

namespace {

// Runs a tool to its end (the fixtures; nothing of the program is measured meanwhile).
void runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    ASSERT_TRUE(process.waitForFinished(120000)) << qPrintable(tool);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

class CopiedFilePreviewEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(files.isValid());
        // Every test starts with an empty preview cache.
        qputenv("XDG_CACHE_HOME", files.filePath(QStringLiteral("cache")).toUtf8());
        h.defaults.seed(QStringLiteral("drawer_animation_speed"), QStringLiteral("fast"));
        h.defaults.seed(QStringLiteral("preview_height"), 360.0);
        auto& monitor = h.create(clipboard, activeWindow, keystrokes);
        TechTheme::setThemeSource([this] { return h.settings.visualTheme(); });
        controller = std::make_unique<DrawerWindowController>(
            monitor, h.settings, [](const ClipItem&) {}, [] {}, activeWindow, pointerMonitor,
            windowManager, [] { return std::make_unique<ApertiumSystemTranslator>(); });
        monitor.start();
        controller->open();
        ASSERT_TRUE(runUntil([&] { return controller->panel() && pane(); }, 5000));
    }
    void TearDown() override
    {
        controller.reset();
        OfficeDocumentConverter::setTimeLimit(OfficeDocumentConverter::defaultTimeLimit);
        TechTheme::setThemeSource({});
    }

    ClipPreviewPane* pane() const
    {
        return controller->panel() ? controller->panel()->findChild<ClipPreviewPane*>() : nullptr;
    }

    FilePreview* shownFile() const
    {
        const ClipContentPreview* preview = pane()->clipPreview();
        const auto* clickable
            = preview ? qobject_cast<const ClickableFilePreview*>(preview->content()) : nullptr;
        return clickable ? clickable->filePreview() : nullptr;
    }

    OfficeDocumentPreview* shownOffice() const
    {
        FilePreview* file = shownFile();
        return file ? qobject_cast<OfficeDocumentPreview*>(file->content()) : nullptr;
    }

    // Another program copies the file; once the monitor has it, the drawer selects it (the
    // newest clip, at the top).
    void copyAndSelect(const QString& path)
    {
        h.owners.start(clipboard,
            { QStringLiteral("--text"),
                QStringLiteral("text/uri-list=") + QUrl::fromLocalFile(path).toString()
                    + QStringLiteral("\r\n") });
        ASSERT_TRUE(runUntil(
            [&] { return !h.rows().isEmpty() && h.rows().first().plainText == path; }, 20000));
        DrawerView* view = controller->view();
        ASSERT_TRUE(runUntil([&] { return view->selectedClip().has_value(); }, 5000));
        while (view->selectedIndex().value_or(0) > 0)
            QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Up);
        ASSERT_TRUE(runUntil([&] { return view->selectedClip()->plainText == path; }, 5000));
    }

    // The pane's content area as the X server shows it, once what it shows now has been drawn.
    QImage screenOfContent() const
    {
        QWidget* area = pane()->contentArea();
        EXPECT_TRUE(drawnAgain(area)) << "the pane was not drawn";
        const QPoint at = area->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), area->width(), area->height())
            .toImage();
    }

    QString recognised(const QImage& screen) const
    {
        // Enlarged, so the recogniser sees letters of its favourite size.
        const QImage large
            = screen.scaled(screen.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto text
            = OCRService().recognizeText(pngfixtures::encoded(large), { QStringLiteral("en-US") });
        return text.ok() ? text.value() : QString();
    }

    // A document LibreOffice makes from a text file, with its own profile.
    QString officeFixture(const QString& sourceName, const QByteArray& source,
        const QString& target, const QStringList& filter = {})
    {
        const QString input = files.filePath(sourceName);
        QFile file(input);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
        file.close();
        runTool(QStringLiteral("soffice"),
            QStringList { QStringLiteral("-env:UserInstallation=")
                    + QUrl::fromLocalFile(files.filePath(QStringLiteral("fixture-profile")))
                          .toString(),
                QStringLiteral("--headless") }
                + filter
                + QStringList { QStringLiteral("--convert-to"), target, QStringLiteral("--outdir"),
                    files.filePath(QStringLiteral("documents")), input });
        const QString made = files.filePath(QStringLiteral("documents/"))
            + QFileInfo(sourceName).completeBaseName() + QLatin1Char('.') + target;
        EXPECT_TRUE(QFile::exists(made)) << qPrintable(made);
        return made;
    }

    SavedEnvironment savedEnvironment { "XDG_CACHE_HOME", "PATH" };
    QTemporaryDir files;
    MonitorHarness h;
    X11Clipboard clipboard;
    X11ActiveWindow activeWindow;
    X11KeystrokeSender keystrokes;
    X11PointerMonitor pointerMonitor;
    X11WindowManager windowManager;
    std::unique_ptr<DrawerWindowController> controller;
};

} // namespace

TEST_F(CopiedFilePreviewEndToEndTest, VideosAndOfficeDocumentsShowTheirFirstPictureOnScreen)
{
    const QString video = files.filePath(QStringLiteral("holiday.mp4"));
    runTool(QStringLiteral("ffmpeg"),
        { "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=duration=2:size=320x240:rate=25", "-pix_fmt", "yuv420p", video });
    const QString docx = officeFixture(QStringLiteral("harvest.rtf"),
        R"({\rtf1\ansi{\fonttbl{\f0 DejaVu Sans;}}\f0\fs160 Pumpkins\par})",
        QStringLiteral("docx"));
    const QString xlsx = officeFixture(QStringLiteral("ledger.html"),
        "<html><body><table><tr><td><font size=\"7\">Lanterns</font></td></tr></table>"
        "</body></html>",
        QStringLiteral("xlsx"), { QStringLiteral("--infilter=HTML (StarCalc)") });

    struct Case
    {
        const char* name;
        QString path;
        // The word the page shows; empty for the video.
        QString word;
    };
    const Case cases[] = {
        { "an mp4 video", video, {} },
        { "a docx", docx, QStringLiteral("Pumpkins") },
        { "an xlsx", xlsx, QStringLiteral("Lanterns") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first frame is read and the document converted by other processes: the GUI thread
        // turns while the preview says it waits for them, however slow the machine. Waited for
        // on the GUI thread, the preview would be settled before a turn could see it waiting.
        StallMeter meter;
        meter.watch([&] {
            FilePreview* file = shownFile();
            return file && file->path() == c.path && !fileSettled(*file);
        });
        copyAndSelect(c.path);
        bool sawPreparing = false;
        ASSERT_TRUE(runUntil(
            [&] {
                if (OfficeDocumentPreview* office = shownOffice();
                    office && office->state() == OfficeDocumentPreview::State::converting) {
                    const auto* card = qobject_cast<FileInfoCard*>(office->content());
                    sawPreparing = sawPreparing
                        || (card && card->note() == OfficeDocumentPreview::preparingLine());
                }
                return previewSettled(*pane());
            },
            60000));
        EXPECT_GE(meter.turnsWhileUnderWay(), 2) << "the GUI thread waited for the preview";
        meter.pause();
        // The page or frame reaches the screen some time after the pane settled, later on a
        // busy machine: the checks below read the screen once it shows it, or the last one.
        QImage screen;
        runUntil(
            [&] {
                screen = screenOfContent();
                return c.word.isEmpty() ? distinctColours(screen, 2) > 20
                                        : recognised(screen).contains(c.word, Qt::CaseInsensitive);
            },
            15000);
        if (c.word.isEmpty()) {
            ASSERT_EQ(shownFile()->kind(), FilePreview::Kind::video);
            EXPECT_EQ(qobject_cast<VideoPreview*>(shownFile()->content())->state(),
                VideoPreview::State::frame);
            EXPECT_GT(distinctColours(screen, 2), 20) << "the frame on screen is not uniform";
        } else {
            EXPECT_TRUE(sawPreparing) << "the card said the preview was being prepared";
            ASSERT_TRUE(shownOffice());
            EXPECT_EQ(shownOffice()->state(), OfficeDocumentPreview::State::pdf);
            const QString text = recognised(screen);
            EXPECT_TRUE(text.contains(c.word, Qt::CaseInsensitive)) << qPrintable(text);
        }

        // A click opens the document window: the player, or every page of the PDF.
        auto* clickable = qobject_cast<ClickableFilePreview*>(pane()->clipPreview()->content());
        ASSERT_TRUE(clickable);
        QTest::mouseClick(clickable, Qt::LeftButton);
        ASSERT_TRUE(
            runUntil([] { return DocumentPreviewWindowController::shared().window(); }, 5000));
        // The content of the last show (the one before goes later).
        FilePreview* inWindow = nullptr;
        for (auto* large : DocumentPreviewWindowController::shared()
                               .window()
                               ->findChildren<LargeDocumentPreview*>())
            if (large->filePreview()->path() == c.path)
                inWindow = large->filePreview();
        ASSERT_TRUE(inWindow);
        ASSERT_TRUE(runUntil([&] { return fileSettled(*inWindow); }, 30000));
        if (c.word.isEmpty()) {
            const auto* video = qobject_cast<VideoPreview*>(inWindow->content());
            ASSERT_TRUE(video);
            EXPECT_EQ(video->state(), VideoPreview::State::player);
        } else {
            const auto* office = qobject_cast<OfficeDocumentPreview*>(inWindow->content());
            ASSERT_TRUE(office);
            EXPECT_EQ(office->state(), OfficeDocumentPreview::State::pdf);
        }
        DocumentPreviewWindowController::shared().window()->close();
    }
}

// A copied picture file rewritten or removed while its row stays selected: the drawer closed
// with a real Escape and opened again shows the file as it is now, as the row's thumbnail does.
TEST_F(
    CopiedFilePreviewEndToEndTest, APictureFileRewrittenOrRemovedShowsAsItIsNowWhenTheDrawerOpens)
{
    const QString path = files.filePath(QStringLiteral("photo.png"));
    const auto writePicture = [&](QSize size, QColor colour) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngfixtures::solidPng(size, colour));
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
            + std::abs(a.blue() - b.blue())
            < 40;
    };
    // Whether the X server comes to show the colour in the middle of the pane's content: the
    // paint reaches it some time after the pane settled, later on a busy machine.
    QColor shown;
    const auto showsColour = [&](QColor colour) {
        return runUntil(
            [&] {
                const QImage screen = screenOfContent();
                shown = screen.pixelColor(screen.width() / 2, screen.height() / 2);
                return near(shown, colour);
            },
            10000);
    };
    writePicture(QSize(400, 300), QColor(30, 60, 220));
    copyAndSelect(path);
    ASSERT_TRUE(runUntil([&] { return previewSettled(*pane()); }, 20000));
    ASSERT_EQ(shownFile()->kind(), FilePreview::Kind::picture);
    EXPECT_TRUE(showsColour(QColor(30, 60, 220))) << qPrintable(shown.name());

    struct Step
    {
        const char* label;
        std::function<void()> change;
        FilePreview::Kind kind;
        QColor colour; // invalid: not a picture
    };
    const Step steps[] = {
        { "rewritten", [&] { writePicture(QSize(500, 300), QColor(220, 40, 30)); },
            FilePreview::Kind::picture, QColor(220, 40, 30) },
        { "removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, FilePreview::Kind::unavailable,
            QColor() },
        { "there again", [&] { writePicture(QSize(400, 400), QColor(40, 200, 60)); },
            FilePreview::Kind::picture, QColor(40, 200, 60) },
    };
    const QString clipID = *controller->view()->selectedClipID();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        ASSERT_TRUE(realinput::key(QStringLiteral("Escape")));
        ASSERT_TRUE(runUntil([&] { return !controller->isShown(); }, 5000));
        controller->open();
        ASSERT_TRUE(runUntil([&] { return controller->isShown(); }, 5000));
        ASSERT_EQ(controller->view()->selectedClipID(), clipID);
        // The preview kept from before is settled too until the file has been looked at
        // again: a picture read afresh holds the file's size and time as they are now.
        const QFileInfo now(path);
        ASSERT_TRUE(runUntil(
            [&] {
                FilePreview* file = shownFile();
                if (!file || file->kind() != step.kind || !previewSettled(*pane()))
                    return false;
                return !now.exists()
                    || (file->facts() && file->facts()->size == now.size()
                        && file->facts()->modified == now.lastModified());
            },
            20000))
            << "the pane still shows the file as it was";
        if (step.colour.isValid()) {
            EXPECT_TRUE(showsColour(step.colour)) << qPrintable(shown.name());
        }
    }
}

TEST_F(CopiedFilePreviewEndToEndTest, MovingTheSelectionKillsTheConversion)
{
    const QString odt
        = officeFixture(QStringLiteral("notes.txt"), "Notes for later\n", QStringLiteral("odt"));
    const QString other = files.filePath(QStringLiteral("other.txt"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain");
    }
    copyAndSelect(other);
    copyAndSelect(odt);
    // The program's LibreOffice, and nothing else, names the program's profile folders.
    const QString profiles = files.filePath(QStringLiteral("cache/Vellisent/LibreOffice"));
    ASSERT_TRUE(runUntil([&] { return ProcessTable::mentioning(profiles).size() >= 2; }, 20000))
        << "LibreOffice did not start";

    QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Down);

    EXPECT_TRUE(runUntil([&] { return ProcessTable::mentioning(profiles).isEmpty(); }, 5000))
        << "LibreOffice was left running";
    EXPECT_FALSE(shownOffice());
}

TEST_F(CopiedFilePreviewEndToEndTest, AConversionThatHangsEndsInTheCardWithTheTimeOutLineOnce)
{
    // A LibreOffice that never finishes, and that has started a process of its own.
    // It lies where the converting renderer's sandbox lets it run and write, beside the
    // profiles; it logs process ids as the test sees them (/proc is the test's, read by the
    // shell itself), not as the renderer's PID namespace numbers them.
    const QString office = files.filePath(QStringLiteral("cache/Vellisent/LibreOffice"));
    const QString bin = office + QStringLiteral("/bin");
    QDir().mkpath(bin);
    const QString pids = office + QStringLiteral("/soffice.pids");
    QFile script(bin + QStringLiteral("/soffice"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    const QByteArray logSelf
        = "read self rest < /proc/self/stat; echo $self >> '" + pids.toUtf8() + "'";
    script.write("#!/bin/sh\n" + logSelf + "\nsh -c \"" + logSelf + "; exec sleep 600\" &\nwait\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", bin.toUtf8() + ':' + savedEnvironment.value("PATH"));
    // The time limit is 30 s of processor time in use, with a wall-clock backstop of minutes;
    // the test does not wait that long for a converter that sleeps.
    OfficeDocumentConverter::setTimeLimit(
        std::chrono::milliseconds(2000), std::chrono::milliseconds(4000));
    const QString document = files.filePath(QStringLiteral("stuck.odt"));
    const QString other = files.filePath(QStringLiteral("other.txt"));
    for (const QString& path : { document, other }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("whatever LibreOffice would make of it");
    }

    copyAndSelect(other);
    // The hung conversion is another process's: the GUI thread turns through its two seconds.
    StallMeter meter;
    meter.watch([&] {
        return shownOffice() && shownOffice()->state() == OfficeDocumentPreview::State::converting;
    });
    copyAndSelect(document);
    ASSERT_TRUE(runUntil([&] { return previewSettled(*pane()); }, 20000));
    EXPECT_GE(meter.turnsWhileUnderWay(), 2) << "the GUI thread waited for LibreOffice";
    meter.stopWatching();

    ASSERT_TRUE(shownOffice());
    EXPECT_EQ(shownOffice()->state(), OfficeDocumentPreview::State::card);
    const auto* card = qobject_cast<FileInfoCard*>(shownOffice()->content());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->note(),
        OfficeDocumentPreview::failureLine(OfficeDocumentConverter::Status::timedOut, "odt"));
    EXPECT_TRUE(card->note().contains(QStringLiteral("2 seconds")));
    const QString timedOutNote = card->note();

    QFile started(pids);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = started.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << "the launcher and the process it started";
    for (const QByteArray& pid : lines)
        EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(pid.toLongLong()); }, 5000))
            << "the converter was left running";

    // Selected again, the unchanged document is tried again: a time-out on the wall clock may
    // be a busy machine's, not the document's, and is not remembered.
    QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Down);
    ASSERT_TRUE(runUntil([&] { return !shownOffice(); }, 5000));
    QTest::keyClick(controller->panel()->windowHandle(), Qt::Key_Up);
    ASSERT_TRUE(runUntil(
        [&] {
            const auto* card
                = shownOffice() ? qobject_cast<FileInfoCard*>(shownOffice()->content()) : nullptr;
            return card && card->note() == timedOutNote;
        },
        20000));
    started.seek(0);
    EXPECT_EQ(started.readAll().trimmed().split('\n').size(), 4) << "LibreOffice was not run again";
}
