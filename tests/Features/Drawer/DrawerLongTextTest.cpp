#include "Data/Database/ClipRepository.h"
#include "Features/Drawer/DrawerPanel.h"
#include "Features/Drawer/DrawerPreviewSection.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerView.h"
#include "Features/Drawer/DrawerWindowController.h"
#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/ClipPreviewPane.h"
#include "Features/Drawer/Preview/EditableTextPreview.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Support/PeakMemory.h"
#include "Support/RawDatabase.h"
#include "Support/RunUntil.h"
#include "Support/StallMeter.h"
#include "Support/X11DrawerLibrary.h"
#include "Utils/TechTheme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

// Long texts in the real drawer under an X server: the drawer opens and answers while one is
// selected, the pane shows its beginning, paste hands all of it to another client, an edit of
// the beginning is stored with the rest, and the arrows act in the preview's editor while it
// has the keyboard.

namespace {

// Counts the paints a widget receives, for waiting until a change has been drawn.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Runs a desktop tool to its end while the event loop goes on (this program may have to serve
// the selection the tool reads).
QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(5000));
    QByteArray output;
    const bool ended = QTest::qWaitFor(
        [&] {
            output += process.readAllStandardOutput();
            return process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    EXPECT_TRUE(ended) << program.toStdString() << " did not end";
    output += process.readAllStandardOutput();
    return output;
}

void press(const QString& keys)
{
    run(QStringLiteral("xdotool"), { QStringLiteral("key"), keys });
}

// size characters of piece over and over, each copy given its number for %1.
QString numberedCopies(const QString& piece, qsizetype size)
{
    QString text;
    text.reserve(size);
    for (int i = 0; text.size() < size; ++i)
        text += piece.arg(i);
    text.truncate(size);
    return text;
}

QString oneLine(qsizetype size)
{
    return numberedCopies(QStringLiteral("word%1 "), size);
}

QString shortLines(qsizetype size)
{
    return numberedCopies(
        QStringLiteral("line %1 of a long log, a few words to fill it up\n"), size);
}

class DrawerLongTextTest : public ::testing::Test, protected X11DrawerLibrary
{
protected:
    void SetUp() override
    {
        defaults.seed(QStringLiteral("visual_theme"), QStringLiteral("glassNight"));
        defaults.seed(QStringLiteral("drawer_animation_speed"), QStringLiteral("fast"));
        makeSettings();
        TechTheme::setThemeSource([this] { return settings->visualTheme(); });
        open();
        controller = makeDrawer([this](const ClipItem& clip) {
            pasted << clip.id;
            monitor->paste(clip);
        });
    }
    void TearDown() override
    {
        controller.reset();
        monitor.reset();
        TechTheme::setThemeSource({});
    }

    // Stores a text clip as the newest.
    ClipItem store(const QString& text)
    {
        ClipItem clip;
        clip.id = ClipItem::newId();
        clip.createdAt = ClipItem::now() + (++counter);
        clip.type = ClipType::text;
        clip.plainText = text;
        clip.contentHash = ClipboardParser::hash(text.toUtf8());
        EXPECT_TRUE(monitor->repository().insert(clip).ok());
        return clip;
    }

    // Opens the drawer and waits until it has the keyboard.
    void openDrawer()
    {
        monitor->refresh();
        controller->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isShown(); }, 5000));
        const quint32 panel = static_cast<quint32>(controller->panel()->winId());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return windowManager.focusedWindow().value_or(0) == panel; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->panel()->isActiveWindow(); }, 5000));
    }

    ClipPreviewPane* pane() const { return controller->view()->preview()->pane(); }

    // The text editor the pane shows, once it is there.
    EditableTextPreview* editor() const
    {
        ClipContentPreview* preview = pane()->clipPreview();
        return preview ? qobject_cast<EditableTextPreview*>(preview->content()) : nullptr;
    }

    // Whether `shown` (none: false) is drawn, once more from now on.
    static bool painted(EditableTextPreview* shown)
    {
        if (!shown)
            return false;
        PaintCounter paints(shown->editor()->viewport());
        shown->editor()->viewport()->update();
        return runUntil([&] { return paints.count > 0; }, 30000);
    }

    // The clip's editor is up and the whole of its text still being read.
    bool readingWholeText(const QString& clipID)
    {
        const EditableTextPreview* shown = editor();
        return shown && shown->clip().id == clipID && !shown->isEditable();
    }

    // Waits for the editor of the clip with all of its text read.
    EditableTextPreview* wholeTextEditor(const QString& clipID)
    {
        EditableTextPreview* shown = nullptr;
        const bool ready = runUntil(
            [&] {
                shown = editor();
                return shown && shown->clip().id == clipID && shown->isEditable();
            },
            30000);
        return ready ? shown : nullptr;
    }

    std::unique_ptr<DrawerWindowController> controller;
    QStringList pasted;
    int counter = 0;
};

TEST_F(DrawerLongTextTest, ALongTextOpensShowsItsBeginningAndPastesWhole)
{
    struct Case
    {
        const char* label;
        QString text;
    };
    for (const Case& c : { Case { "20 MB on one line", oneLine(20'000'000) },
             Case { "5 MB in short lines", shortLines(5'000'000) } }) {
        SCOPED_TRACE(c.label);
        const ClipItem note = store(QStringLiteral("a short note below it"));
        const ClipItem clip = store(c.text);

        // The whole text is read and laid out off the GUI thread: the loop turns while it is
        // under way, however slow the machine. Read or laid out on the GUI thread, it would be
        // done before the editor could be seen waiting for it.
        StallMeter meter;
        meter.watch([&] { return readingWholeText(clip.id); });
        openDrawer();
        EditableTextPreview* shown = wholeTextEditor(clip.id);
        ASSERT_TRUE(shown);
        EXPECT_GE(meter.turnsWhileUnderWay(), 1) << "the GUI thread read the whole text";
        meter.stopWatching();
        EXPECT_EQ(controller->view()->selectedClipID(), clip.id);
        const QString head = shown->editor()->toPlainText();
        EXPECT_TRUE(c.text.startsWith(head.left(2000))) << "the pane shows the beginning";
        EXPECT_GE(head.size(), 2000);
        EXPECT_LT(head.size(), c.text.size());
        EXPECT_TRUE(shown->note()->isVisible());
        EXPECT_FALSE(shown->isDirty());

        // Scrolled to the end of what is shown and back, then another clip selected.
        // Each step waits until the pane has drawn it.
        QScrollBar* bar = shown->editor()->verticalScrollBar();
        for (const int value : { bar->maximum(), 0 }) {
            PaintCounter paints(shown->editor()->viewport());
            bar->setValue(value);
            ASSERT_TRUE(runUntil([&] { return paints.count > 0; }, 30000));
        }
        press(QStringLiteral("Down"));
        ASSERT_TRUE(
            runUntil([&] { return controller->view()->selectedClipID() == note.id; }, 30000));
        ASSERT_TRUE(painted(wholeTextEditor(note.id)));
        press(QStringLiteral("Up"));
        ASSERT_TRUE(painted(wholeTextEditor(clip.id)));

        // Return pastes all of it, as another client reads it from the clipboard.
        pasted.clear();
        press(QStringLiteral("Return"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasted.contains(clip.id); }, 10000));
        const QByteArray onClipboard = run(QStringLiteral("xclip"),
            { QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                QStringLiteral("-t"), QStringLiteral("UTF8_STRING") });
        EXPECT_EQ(onClipboard.size(), c.text.toUtf8().size());
        EXPECT_TRUE(onClipboard == c.text.toUtf8()) << "the whole text, not the part shown";

        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isShown(); }, 5000));
        monitor->clearHistory();
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->pendingWrites() == 0; }, 10000));
    }
}

// A 50 MB text stays selected while the drawer is closed: what was read of it for the pane goes
// with the drawer (100 MB as the program holds text), and comes back when the drawer opens, so
// that Return still pastes all of it.
TEST_F(DrawerLongTextTest, ALongTextIsLetGoWhileTheDrawerIsClosedAndReadAgainWhenItOpens)
{
    constexpr qsizetype size = 50'000'000;
    store(QStringLiteral("a short note below it"));
    const QString clipID = store(oneLine(size)).id;
    openDrawer();
    ASSERT_TRUE(wholeTextEditor(clipID));
    const qint64 openKiB = peakmemory::residentKiB();

    press(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isShown(); }, 5000));
    EXPECT_EQ(controller->view()->selectedClipID(), clipID);
    ASSERT_TRUE(pane()->inputs().clip);
    EXPECT_TRUE(pane()->inputs().clip->plainTextIsPrefix) << "the pane holds only the start";
    EXPECT_TRUE(
        controller->view()->preview()->withWholeText(*pane()->inputs().clip).plainTextIsPrefix);
    const qint64 closedKiB = peakmemory::residentKiB();
    EXPECT_GT(openKiB - closedKiB, 60 * 1024)
        << "open " << openKiB << " KiB, closed " << closedKiB << " KiB";

    openDrawer();
    EditableTextPreview* shown = wholeTextEditor(clipID);
    ASSERT_TRUE(shown) << "read again when the drawer opens";
    EXPECT_EQ(shown->clip().plainText.value_or(QString()).size(), size);
    pasted.clear();
    press(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasted.contains(clipID); }, 10000));
    const QByteArray onClipboard = run(QStringLiteral("xclip"),
        { QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
            QStringLiteral("-t"), QStringLiteral("UTF8_STRING") });
    EXPECT_EQ(onClipboard.size(), size) << "the whole text is pasted";
}

TEST_F(DrawerLongTextTest, AnEditAtTheStartOfALongTextStoresTheEditedWholeText)
{
    const QString text = oneLine(3'000'000) + QStringLiteral("\n") + shortLines(1'000'000);
    const ClipItem clip = store(text);
    openDrawer();
    EditableTextPreview* shown = wholeTextEditor(clip.id);
    ASSERT_TRUE(shown);

    shown->editor()->setFocus();
    shown->editor()->moveCursor(QTextCursor::Start);
    run(QStringLiteral("xdotool"), { QStringLiteral("type"), QStringLiteral("Edited: ") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isDirty(); }, 5000));
    EXPECT_TRUE(shown->saveButton()->isVisible());
    press(QStringLiteral("ctrl+s"));

    const QString expected = QStringLiteral("Edited: ") + text;
    RawDatabase db(databasePath());
    const QString row = QStringLiteral("%1|%2")
                            .arg(expected.size())
                            .arg(ClipboardParser::hash(expected.toUtf8()));
    const char* sql = "SELECT length(plain_text), content_hash FROM clips WHERE id = ?";
    ASSERT_TRUE(QTest::qWaitFor([&] { return db.rows(sql, { clip.id }).value(0) == row; }, 10000))
        << db.rows(sql, { clip.id }).value(0).toStdString();

    // The stored text comes back as the draft itself: the editor is clean and keeps the rest.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            EditableTextPreview* now = editor();
            return now && now->isEditable() && !now->isDirty()
                && now->clip().contentHash == ClipboardParser::hash(expected.toUtf8());
        },
        10000));
    EXPECT_FALSE(editor()->saveButton()->isVisible());
    EXPECT_TRUE(editor()->editor()->toPlainText().startsWith(QStringLiteral("Edited: word0 ")));
}

TEST_F(DrawerLongTextTest, ArrowsMoveTheEditorsCursorWhileItHasTheKeyboard)
{
    store(QStringLiteral("third clip"));
    store(QStringLiteral("second clip"));
    const ClipItem first = store(QStringLiteral("first line\nsecond line\nthird line"));
    openDrawer();
    EditableTextPreview* shown = wholeTextEditor(first.id);
    ASSERT_TRUE(shown);
    QPlainTextEdit* edit = shown->editor();

    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(QStringLiteral("first line\nsecond").size());
    edit->setTextCursor(cursor);
    const auto position = [&] { return edit->textCursor().position(); };
    const auto line = [&] { return edit->textCursor().blockNumber(); };
    const int start = position();

    struct Step
    {
        const char* key;
        std::function<bool()> moved;
    };
    for (const Step& step : { Step { "Left", [&] { return position() == start - 1; } },
             Step { "Right", [&] { return position() == start; } },
             Step { "Up", [&] { return line() == 0; } },
             Step { "Down", [&] { return line() == 1; } },
             Step { "Home", [&] { return edit->textCursor().positionInBlock() == 0; } } }) {
        SCOPED_TRACE(step.key);
        press(QString::fromLatin1(step.key));
        EXPECT_TRUE(QTest::qWaitFor(step.moved, 3000)) << "the cursor moves";
        EXPECT_EQ(monitor->filter(), ClipFilter::all) << "the tab stays";
        EXPECT_EQ(controller->view()->selectedClipID(), first.id) << "the selection stays";
        EXPECT_TRUE(edit->hasFocus());
    }

    // From the search field the same keys drive the tabs and the list.
    controller->view()->focusSearchField();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller->view()->searchBar()->field()->hasFocus(); }, 3000));
    press(QStringLiteral("Right"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->filter() == ClipFilter::text; }, 3000));
    press(QStringLiteral("Left"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->filter() == ClipFilter::all; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return controller->view()->selectedClipID() == first.id && monitor->clipsComplete();
        },
        3000));
    press(QStringLiteral("Down"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return controller->view()->selectedIndex() == std::optional<int>(1); }, 3000));
    press(QStringLiteral("Up"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return controller->view()->selectedIndex() == std::optional<int>(0); }, 3000));

    // Ctrl with a digit still pastes from the editor.
    ASSERT_TRUE(wholeTextEditor(first.id));
    editor()->editor()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->editor()->hasFocus(); }, 3000));
    const QString second = monitor->clips().value(1).id;
    press(QStringLiteral("ctrl+2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasted.size() == 1; }, 5000));
    EXPECT_EQ(pasted.value(0), second);
}

} // namespace
