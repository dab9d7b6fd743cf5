/*
 * Builds the Plugins tab from two stores. The settings store supplies the pipeline stages and the
 * set of enabled plugin ids. The install store supplies installed manifests, the install status
 * and manifest look-ups. Every change signal from either store runs refresh, which reconciles two
 * hashes of rows keyed by id against the current data: it updates kept rows in place, makes
 * missing ones, discards rows whose id is gone and lets arrange reorder the layout. Row controls
 * only write to the settings store; the rows' texts, colours and order change through the refresh
 * that follows the store's signal.
 */
#include "Features/Settings/SettingsPluginsTab.h"

#include "Features/Settings/SettingsDivider.h"
#include "Features/Settings/SettingsLabelBlock.h"
#include "Features/Settings/SettingsRowFrame.h"
#include "Features/Settings/SettingsSwitch.h"
#include "Features/Settings/SettingsText.h"
#include "Features/Settings/SettingsView.h"
#include "Pipeline/BuiltInClipPlugin.h"
#include "Pipeline/ClipPluginInstallStore.h"
#include "Settings/SettingsStore.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The plugin's symbol in a small elevated box, accent while the plugin is on.
class PluginIcon : public QWidget
{
public:
    PluginIcon(const QString& symbol, bool on, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_on(on)
    {
        // The box is a fixed 28 px square, and paintEvent draws the symbol at size 16 inside it.
        setFixedSize(28, 28);
    }

    void setOn(bool on)
    {
        // Repaints only on a real change, because display calls this on every refresh.
        if (m_on != on) {
            m_on = on;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const ThemePalette p = TechTheme::activePalette();
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(box, p.elevated);
        TechTheme::paintSymbol(
            painter, m_symbol, QRectF(rect()), 16, m_on ? p.accent : p.muted, QFont::DemiBold);
    }

private:
    QString m_symbol;
    bool m_on;
};

// The label block gets stretch factor 1, so it takes the spare width and pushes the button to the
// right edge.
QWidget* sectionHeader(const QString& title, const QString& subtitle, QPushButton* button)
{
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SettingsView::labelBlock(title, subtitle), 1);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return header;
}

QFont explanationFont()
{
    return TechTheme::systemFont(11, QFont::Medium);
}

// Puts the rows in the layout in the given order, moving only those out of place; a row that is
// moved keeps its widgets, and with them the keyboard focus.
template<typename Row> void arrange(QVBoxLayout* layout, const QList<Row*>& rows)
{
    // Walks target positions in order. Once slot index holds its row, later moves only touch
    // higher slots, so one pass is enough. For example, with layout [B, A] and rows [A, B], index
    // 0 finds A at 1 and moves it to 0, giving [A, B]; index 1 then finds B already in place. A
    // row not yet in the layout has indexOf -1 and is inserted.
    for (int index = 0; index < rows.size(); ++index) {
        if (layout->indexOf(rows.at(index)) != index) {
            layout->removeWidget(rows.at(index));
            layout->insertWidget(index, rows.at(index));
        }
    }
}

// A row that shows nothing any more leaves at once (no look-up finds it again) and is deleted
// once the click that may have started this is over.
void discard(QWidget* row)
{
    row->hide();
    // Unparenting takes the row out of its layout and out of child look-ups straight away, before
    // the deferred delete.
    row->setParent(nullptr);
    row->deleteLater();
}

QPushButton* iconButton(const QString& symbol, const QString& tip, const QString& name)
{
    auto* button = new QPushButton;
    TechSecondaryButtonStyle::apply(button, symbol);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setObjectName(name);
    // The button is square because its width is set to the style's button height.
    button->setFixedWidth(TechSecondaryButtonStyle::height);
    return button;
}

} // namespace

// One post-capture stage: switch, title, explanation, state tag and the two move buttons.
class SettingsPluginsTab::StageRow : public SettingsRowFrame
{
public:
    // The id only builds object names for the row and its controls. The row holds no stage data of
    // its own; display fills it.
    explicit StageRow(const QString& id)
        : SettingsRowFrame(SettingsRowFrame::rowLook())
        , toggle(new SettingsSwitch(QString()))
        , title(new SettingsText(QString(), TechTheme::labelFont(), &ThemePalette::text))
        , explanation(new SettingsText(QString(), explanationFont(), &ThemePalette::muted))
        , tag(new SettingsText(QString(), TechTheme::monoFont(), &ThemePalette::muted))
        , up(iconButton(QStringLiteral("chevron.up"), QStringLiteral("Move up"),
              QStringLiteral("MoveUp_") + id))
        , down(iconButton(QStringLiteral("chevron.down"), QStringLiteral("Move down"),
              QStringLiteral("MoveDown_") + id))
    {
        setObjectName(QStringLiteral("Stage_") + id);
        toggle->setObjectName(QStringLiteral("StageSwitch_") + id);
        explanation->setWordWrap(true);
        tag->setObjectName(QStringLiteral("StageTag_") + id);
        // The fixed width gives AUTO and OFF the same room, so the text column does not shift when
        // the tag changes.
        tag->setFixedWidth(34);
        tag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(title);
        texts->addWidget(explanation);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(12);
        layout->addWidget(toggle);
        layout->addLayout(texts, 1);
        layout->addWidget(tag);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        buttons->addWidget(up);
        buttons->addWidget(down);
        layout->addLayout(buttons);
    }

    void display(const ClipPipelineStageConfiguration& stage, const QString& name)
    {
        setAccessibleName(name);
        toggle->setAccessibleName(name);
        title->setText(name.toUpper());
        // The switch is set only when it differs, and with toggled blocked, so showing the stored
        // value never writes it back through the handler from makeStageRow.
        if (toggle->isChecked() != stage.enabled) {
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(stage.enabled);
        }
        explanation->setText(stage.enabled
                ? QStringLiteral("Auto-runs after copy when content matches.")
                : QStringLiteral("Available, but not running automatically after copy."));
        tag->setText(stage.enabled ? QStringLiteral("AUTO") : QStringLiteral("OFF"));
        tag->setRole(stage.enabled ? &ThemePalette::success : &ThemePalette::muted);
    }

    SettingsSwitch* toggle;
    SettingsText* title;
    SettingsText* explanation;
    SettingsText* tag;
    QPushButton* up;
    QPushButton* down;
};

// One plugin of the library: switch, icon, name, version, description and kind tag, dimmed
// while the plugin is off.
class SettingsPluginsTab::PluginRow : public SettingsRowFrame
{
public:
    // The look is fill 0.22, stroke opacity 0 (no outline) and corner radius 7, unlike rowLook.
    // The row keeps a copy of the manifest so refreshLibrary can tell a reinstalled plugin from an
    // unchanged one.
    explicit PluginRow(const ClipPluginManifest& shown)
        : SettingsRowFrame({ 0.22, 0, 0, 7 })
        , manifest(shown)
        , dim(new QGraphicsOpacityEffect(this))
        , toggle(new SettingsSwitch(shown.name))
        , icon(new PluginIcon(shown.entrypoint.isWasm() ? QStringLiteral("cube.transparent")
                                                        : QStringLiteral("shippingbox"),
              true))
        , tag(new SettingsText(
              shown.entrypoint.isWasm() ? QStringLiteral("WASM") : QStringLiteral("BUILT-IN"),
              TechTheme::monoFont(), &ThemePalette::success))
        , layout(new QHBoxLayout(this))
    {
        setObjectName(QStringLiteral("Plugin_") + shown.id);
        setAccessibleName(shown.name);
        // The opacity effect dims the whole row, children included; display lowers it for plugins
        // that are off.
        setGraphicsEffect(dim);
        toggle->setObjectName(QStringLiteral("PluginSwitch_") + shown.id);
        tag->setObjectName(QStringLiteral("PluginTag_") + shown.id);

        auto* nameLine = new QHBoxLayout;
        nameLine->setSpacing(6);
        nameLine->addWidget(
            new SettingsText(shown.name.toUpper(), TechTheme::labelFont(), &ThemePalette::text));
        nameLine->addWidget(
            new SettingsText(shown.version, TechTheme::monoFont(), &ThemePalette::muted));
        nameLine->addStretch(1);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addLayout(nameLine);
        auto* description
            = new SettingsText(shown.description, explanationFont(), &ThemePalette::muted);
        description->setWordWrap(true);
        texts->addWidget(description);

        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(12);
        layout->addWidget(toggle);
        layout->addWidget(icon);
        // The tag is not added here. makePluginRow appends it after the optional Vocabulary
        // button, so the tag always ends the row.
        layout->addLayout(texts, 1);
    }

    void display(bool on)
    {
        if (toggle->isChecked() != on) {
            const QSignalBlocker blocker(toggle);
            toggle->setChecked(on);
        }
        // A plugin that is off is drawn at 58% opacity.
        dim->setOpacity(on ? 1.0 : 0.58);
        icon->setOn(on);
        tag->setRole(on ? &ThemePalette::success : &ThemePalette::muted);
    }

    ClipPluginManifest manifest;
    QGraphicsOpacityEffect* dim;
    SettingsSwitch* toggle;
    PluginIcon* icon;
    SettingsText* tag;
    QHBoxLayout* layout;
};

SettingsPluginsTab::SettingsPluginsTab(SettingsStore& settings,
    ClipPluginInstallStore& installStore, std::function<void()> openVocabulary, QWidget* parent)
    : TechCard(false, 10, parent)
    , m_settings(settings)
    , m_installStore(installStore)
    , m_openVocabulary(std::move(openVocabulary))
    , m_reset(new QPushButton(QStringLiteral("Reset")))
    , m_install(new QPushButton(QStringLiteral("Install Plugin")))
    , m_installStatus(SettingsView::statusText(QString(), &ThemePalette::success))
    , m_emptyStages(SettingsView::statusText(
          QStringLiteral("Enable plugins in the library below to configure auto-run stages."),
          &ThemePalette::muted))
    , m_stages(new QWidget)
    , m_stagesLayout(new QVBoxLayout(m_stages))
    , m_librarySection(new QVBoxLayout)
    , m_library(new QWidget)
    , m_libraryLayout(new QVBoxLayout(m_library))
{
    setObjectName(QStringLiteral("PluginsTab"));
    m_reset->setObjectName(QStringLiteral("ResetStagesButton"));
    m_emptyStages->setObjectName(QStringLiteral("EmptyStagesLine"));
    m_stages->setObjectName(QStringLiteral("StageList"));
    m_library->setObjectName(QStringLiteral("PluginLibrary"));
    m_install->setObjectName(QStringLiteral("InstallPluginButton"));
    m_installStatus->setObjectName(QStringLiteral("InstallStatusLine"));
    TechSecondaryButtonStyle::apply(m_reset);
    TechSecondaryButtonStyle::apply(m_install);
    // Both list layouts get zero margins and 10 px spacing, so stage and plugin rows are spaced
    // alike.
    for (QVBoxLayout* list : { m_stagesLayout, m_libraryLayout }) {
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(10);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(14);

    auto* stagesSection = new QVBoxLayout;
    stagesSection->setSpacing(10);
    stagesSection->addWidget(sectionHeader(QStringLiteral("Post-copy auto-run"),
        QStringLiteral("Only switched-on stages run automatically after a new clip is captured"),
        m_reset));
    stagesSection->addWidget(m_emptyStages);
    stagesSection->addWidget(m_stages);
    layout->addLayout(stagesSection);
    layout->addWidget(new SettingsDivider);

    m_librarySection->setSpacing(10);
    layout->addLayout(m_librarySection);
    m_librarySection->addWidget(sectionHeader(QStringLiteral("Plugin library"),
        QStringLiteral("Installed plugins available for manual buttons and auto-run pipelines"),
        m_install));
    m_librarySection->addWidget(m_library);
    m_librarySection->addWidget(m_installStatus);

    // Reset goes straight to the store. The stage rows change only through the refresh that
    // postCapturePipelineStagesChanged triggers below.
    connect(m_reset, &QPushButton::clicked, &m_settings,
        &SettingsStore::resetPostCapturePipelineStages);
    connect(&m_settings, &SettingsStore::postCapturePipelineStagesChanged, this,
        &SettingsPluginsTab::refresh);
    connect(
        &m_settings, &SettingsStore::enabledPluginIDsChanged, this, &SettingsPluginsTab::refresh);
    // The top-level window of this tab is handed to the store's chooser.
    connect(m_install, &QPushButton::clicked, this,
        [this] { m_installStore.chooseAndInstallPluginPackage(window()); });
    connect(&m_installStore, &ClipPluginInstallStore::installedExternalManifestsChanged, this,
        &SettingsPluginsTab::refresh);
    connect(&m_installStore, &ClipPluginInstallStore::statusMessageChanged, this,
        &SettingsPluginsTab::refresh);
    // Both row hashes are empty until this first refresh builds every row.
    refresh();
}

// Sorting happens before filtering, so visible stages keep their relative run order. For example,
// stages A (plugin p1), B (p2) and C (p1) with only p1 on show as A then C.
QList<ClipPipelineStageConfiguration> SettingsPluginsTab::visibleStages() const
{
    const QSet<QString> enabled = m_settings.enabledPluginIDs();
    QList<ClipPipelineStageConfiguration> visible;
    for (const auto& stage :
        ClipPipelineStageConfiguration::sortedForRun(m_settings.postCapturePipelineStages())) {
        if (enabled.contains(stage.pluginID)) {
            visible.append(stage);
        }
    }
    return visible;
}

QList<ClipPluginManifest> SettingsPluginsTab::library() const
{
    // Built-in manifests come first, so they lead the library list.
    return builtInClipPluginManifests() + m_installStore.installedExternalManifests();
}

std::optional<ClipPluginManifest> SettingsPluginsTab::manifest(const QString& pluginID) const
{
    return m_installStore.manifest(pluginID);
}

void SettingsPluginsTab::refresh()
{
    refreshStages();
    refreshLibrary();

    // Both row passes run on every store signal, even one that concerns only one list. Reusing
    // rows keeps this from rebuilding widgets.
    const std::optional<QString> status = m_installStore.statusMessage();
    m_installStatus->setText(status.value_or(QString()));
    // An absent message hides the line, while a present but empty string still shows it.
    m_installStatus->setVisible(status.has_value());
    // Only the store's own failure text is a failure; a plugin may well be named "failed".
    m_installStatus->setRole(status && status->startsWith(QStringLiteral("Plugin install failed: "))
            ? &ThemePalette::warning
            : &ThemePalette::success);
}

void SettingsPluginsTab::refreshStages()
{
    const auto stages = visibleStages();
    QSet<QString> shown;
    QList<StageRow*> rows;
    for (const auto& stage : stages) {
        shown.insert(stage.id);
        // value returns null for an id with no row yet, and then a row is made.
        StageRow* row = m_stageRows.value(stage.id);
        if (!row) {
            row = makeStageRow(stage.id);
            m_stageRows.insert(stage.id, row);
        }
        const auto found = manifest(stage.pluginID);
        // Falls back to the raw plugin id when no manifest is found, so a stage of an unknown
        // plugin still gets a title.
        row->display(stage, found ? found->name : stage.pluginID);
        rows.append(row);
    }
    // Removes rows whose stage is no longer visible, for example after its plugin is switched off.
    // erase returns the next iterator, so removing inside the loop is valid.
    for (auto it = m_stageRows.begin(); it != m_stageRows.end();) {
        if (!shown.contains(it.key())) {
            discard(it.value());
            it = m_stageRows.erase(it);
        } else {
            ++it;
        }
    }
    // arrange runs after the discards, so only kept rows are compared against their target
    // positions.
    arrange(m_stagesLayout, rows);
    // Exactly one of the empty-stages line and the stage list is visible.
    m_emptyStages->setVisible(stages.isEmpty());
    m_stages->setVisible(!stages.isEmpty());
}

void SettingsPluginsTab::refreshLibrary()
{
    const QSet<QString> enabled = m_settings.enabledPluginIDs();
    QSet<QString> shown;
    QList<PluginRow*> rows;
    for (const ClipPluginManifest& each : library()) {
        shown.insert(each.id);
        PluginRow* row = m_pluginRows.value(each.id);
        // Any difference between the stored and current manifest counts as a change, because the
        // comparison uses the manifest's ==.
        if (row && !(row->manifest == each)) {
            // Installed again with another manifest: the row is made anew.
            discard(row);
            row = nullptr;
        }
        if (!row) {
            row = makePluginRow(each);
            m_pluginRows.insert(each.id, row);
        }
        // A plugin's on state comes from the settings store's enabled set, not from its manifest.
        row->display(enabled.contains(each.id));
        rows.append(row);
    }
    for (auto it = m_pluginRows.begin(); it != m_pluginRows.end();) {
        if (!shown.contains(it.key())) {
            discard(it.value());
            it = m_pluginRows.erase(it);
        } else {
            ++it;
        }
    }
    arrange(m_libraryLayout, rows);
}

SettingsPluginsTab::StageRow* SettingsPluginsTab::makeStageRow(const QString& id)
{
    auto* row = new StageRow(id);
    // The stored record of the moment of the click: other fields may have changed since the row
    // was made.
    connect(row->toggle, &QAbstractButton::toggled, this, [this, id](bool on) {
        // The loop works on a copy of each stage, so the edited stage is written back through the
        // store. An id no longer in the store is ignored.
        for (ClipPipelineStageConfiguration stage : m_settings.postCapturePipelineStages()) {
            if (stage.id == id) {
                stage.enabled = on;
                m_settings.updatePostCapturePipelineStage(stage);
                return;
            }
        }
    });
    connect(row->up, &QPushButton::clicked, this,
        [this, id] { m_settings.movePostCapturePipelineStage(id, -1); });
    connect(row->down, &QPushButton::clicked, this,
        [this, id] { m_settings.movePostCapturePipelineStage(id, +1); });
    return row;
}

SettingsPluginsTab::PluginRow* SettingsPluginsTab::makePluginRow(const ClipPluginManifest& manifest)
{
    auto* row = new PluginRow(manifest);
    const QString id = manifest.id;
    // The switch only writes the store. Dimming, icon colour and tag colour follow when
    // enabledPluginIDsChanged starts a refresh.
    connect(row->toggle, &QAbstractButton::toggled, this,
        [this, id](bool enabled) { m_settings.setPluginEnabled(enabled, id); });
    if (id == builtInPluginID(BuiltInClipPlugin::addToVocabulary)) {
        // The one way into the saved words.
        auto* open = new QPushButton(QStringLiteral("Vocabulary"));
        open->setObjectName(QStringLiteral("OpenVocabularyButton"));
        TechSecondaryButtonStyle::apply(open);
        connect(open, &QPushButton::clicked, this, [this] {
            // The constructor accepts any std::function, including an empty one. Calling an empty
            // std::function throws bad_function_call, so it is checked first.
            if (m_openVocabulary) {
                m_openVocabulary();
            }
        });
        row->layout->addWidget(open);
    }
    row->layout->addWidget(row->tag);
    return row;
}
