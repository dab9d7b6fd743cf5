/*
 * Builds the vocabulary window: a header with the count and a Refresh button, a search field, a
 * status card, and a card whose stacked layout switches between the word list and an empty state.
 * User input goes to the view model (refresh, search text, row deletion), and the view model's
 * itemsChanged and statusMessageChanged signals call render(), which syncs the labels and picks
 * the visible page. The background is repainted with the current visual theme.
 */
#include "Pro/Vocabulary/VocabularyView.h"

#include "Features/Settings/SettingsText.h"
#include "Pro/Vocabulary/VocabularyListModel.h"
#include "Pro/Vocabulary/VocabularyRowDelegate.h"
#include "Pro/Vocabulary/VocabularyViewModel.h"
#include "Settings/SettingsStore.h"
#include "Utils/TechBackground.h"
#include "Utils/TechCard.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A fixed-size box painting one interface symbol in a palette role.
class SymbolBox : public QWidget
{
public:
    // Adds 2 px on each side so the symbol is not clipped at the widget's edges.
    SymbolBox(const QString& symbol, int size, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_symbol(symbol)
        , m_size(size)
    {
        setFixedSize(size + 4, size + 4);
    }

protected:
    // Reads the active palette on every paint, so the accent colour follows a theme switch.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TechTheme::paintSymbol(
            painter, m_symbol, QRectF(rect()), m_size, TechTheme::activePalette().accent);
    }

private:
    QString m_symbol;
    int m_size;
};

} // namespace

// Child widgets are created without a parent; the layouts below reparent them to this view.
VocabularyView::VocabularyView(
    VocabularyViewModel& viewModel, SettingsStore& settings, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
    , m_model(new VocabularyListModel(viewModel, this))
    , m_count(new SettingsText(QString(), TechTheme::monoFont(), &ThemePalette::muted))
    , m_refresh(new QPushButton(QStringLiteral("Refresh")))
    , m_search(new QLineEdit)
    , m_statusCard(new TechCard(true, 7))
    , m_status(new SettingsText(
          QString(), TechTheme::systemFont(12, QFont::Medium), &ThemePalette::text))
    , m_list(new QListView)
    , m_empty(new QWidget)
{
    setObjectName(QStringLiteral("VocabularyView"));
    setMinimumSize(560, 420);
    TechSecondaryButtonStyle::apply(m_refresh);

    QFont titleFont = TechTheme::displayFont();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        new SettingsText(QStringLiteral("VOCABULARY"), titleFont, &ThemePalette::text));
    titles->addWidget(m_count);
    auto* header = new QHBoxLayout;
    header->addLayout(titles, 1);
    header->addWidget(m_refresh, 0, Qt::AlignVCenter);

    auto* searchCard = new TechCard(false, 7);
    auto* searchLayout = new QHBoxLayout(searchCard);
    searchLayout->setContentsMargins(14, 12, 14, 12);
    searchLayout->setSpacing(10);
    searchLayout->addWidget(new SymbolBox(QStringLiteral("magnifyingglass"), 14));
    m_search->setPlaceholderText(QStringLiteral("Search vocabulary"));
    m_search->setAccessibleName(QStringLiteral("Search vocabulary"));
    m_search->setFrame(false);
    m_search->setFont(TechTheme::systemFont(14, QFont::Medium));
    // A transparent Base colour lets the surrounding card show through; the same palette is reused
    // for the list.
    QPalette transparent;
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(transparent);
    searchLayout->addWidget(m_search, 1);

    auto* statusLayout = new QHBoxLayout(m_statusCard);
    statusLayout->setContentsMargins(12, 10, 12, 10);
    statusLayout->setSpacing(10);
    statusLayout->addWidget(new SymbolBox(QStringLiteral("text.book.closed"), 14));
    statusLayout->addWidget(m_status, 1);
    m_statusCard->setObjectName(QStringLiteral("VocabularyStatus"));

    auto* listCard = new TechCard(false, 9);
    // render() finds this stacked layout again through m_list->parentWidget(), so the list must
    // stay a direct child of listCard.
    auto* stack = new QStackedLayout(listCard);
    stack->setContentsMargins(8, 8, 8, 8);
    m_list->setModel(m_model);
    // Parented to the list, so the delegate is deleted with it.
    auto* delegate = new VocabularyRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // Safe here because the delegate's sizeHint gives every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take the viewport's width; there is never anything to scroll sideways.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setPalette(transparent);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setContentsMargins(8, 8, 8, 8);
    m_list->setAccessibleName(QStringLiteral("Saved words"));
    // The row indexes the view model's items(), which is the list the model shows; the bounds
    // check drops a stale row.
    connect(delegate, &VocabularyRowDelegate::deleteRequested, this, [this](int row) {
        if (row >= 0 && row < m_viewModel.items().size()) {
            m_viewModel.remove(m_viewModel.items().at(row));
        }
    });

    m_empty->setObjectName(QStringLiteral("VocabularyEmptyState"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(24, 36, 24, 24);
    emptyLayout->setSpacing(8);
    emptyLayout->addWidget(
        new SymbolBox(QStringLiteral("text.book.closed"), 28), 0, Qt::AlignHCenter);
    auto* emptyTitle = new SettingsText(QStringLiteral("No saved words"),
        TechTheme::systemFont(16, QFont::Bold), &ThemePalette::text);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle);
    auto* emptyText = new SettingsText(
        QStringLiteral("Use Add Word from a text clip to build your local vocabulary."),
        TechTheme::systemFont(12, QFont::Medium), &ThemePalette::muted);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    stack->addWidget(m_list);
    stack->addWidget(m_empty);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    layout->addLayout(header);
    layout->addWidget(searchCard);
    layout->addWidget(m_statusCard);
    layout->addWidget(listCard, 1);

    // textEdited fires only for user edits, not for setText, so render() writing the search text
    // back cannot loop.
    connect(m_refresh, &QPushButton::clicked, &m_viewModel, &VocabularyViewModel::refresh);
    connect(m_search, &QLineEdit::textEdited, &m_viewModel, &VocabularyViewModel::setSearchText);
    connect(&m_viewModel, &VocabularyViewModel::itemsChanged, this, &VocabularyView::render);
    connect(
        &m_viewModel, &VocabularyViewModel::statusMessageChanged, this, &VocabularyView::render);
    // A theme change only needs a repaint, because paintEvent reads the theme each time.
    connect(&m_settings, &SettingsStore::visualThemeChanged, this, [this] { update(); });
    // Fills the count, status and page once before any signal arrives.
    render();
}

void VocabularyView::render()
{
    m_count->setText(QString::number(m_viewModel.items().size()) + QStringLiteral(" saved words"));
    // Set only when it differs, so typing is not disturbed by resetting the cursor.
    if (m_search->text() != m_viewModel.searchText()) {
        m_search->setText(m_viewModel.searchText());
    }
    const auto status = m_viewModel.statusMessage();
    m_status->setText(status.value_or(QString()));
    // The status card shows only for a present, non-empty message.
    m_statusCard->setVisible(status && !status->isEmpty());
    auto* stack = static_cast<QStackedLayout*>(m_list->parentWidget()->layout());
    // The empty state is shown whenever items() is empty, otherwise the list.
    stack->setCurrentWidget(
        m_viewModel.items().isEmpty() ? m_empty : static_cast<QWidget*>(m_list));
}

void VocabularyView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The theme is read on each paint: a flat fill of the theme's background colour first, then
    // the themed background painted over it.
    const AppVisualTheme theme = m_settings.visualTheme();
    painter.fillRect(rect(), TechTheme::palette(theme).background);
    TechBackground::paint(painter, QRectF(rect()), theme);
}
