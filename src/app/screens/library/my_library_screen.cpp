// The personal library page: loading, paging, filtering and the card actions.
#include "screens/library/my_library_screen.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

#include "features/cloud_mode/data/services/cloud_api_service.h"
#include "screens/library/library_card.h"
#include "screens/library/library_filter_chip.h"
#include "services/common/outside_text.h"
#include "services/net/start_detached.h"
#include "services/studio_services.h"
#include "theme/typography.h"
#include "widgets/account/confirm_dialog.h"
#include "widgets/account/moderation_outcome_dialog.h"
#include "widgets/common/bottom_notice.h"
#include "widgets/common/circular_progress_indicator.h"
#include "widgets/common/material_icons.h"
#include "widgets/common/plain_label.h"

namespace {
// Used for the grid's gaps in both directions and for the spacing of the column around it.
// layoutGrid() subtracts the same value when it works out the tile width, so the two stay in step.
constexpr int kGap = 16;
constexpr int kSideMargin = 20;
// Width over height of a card: a tile 300 px wide is made int(300 / 0.76) = 394 px high.
constexpr double kTileRatio = 0.76;
constexpr int kNoticeMs = 4000;

// The button shows only an icon, so the tip also serves as its accessible name. It is made without
// a parent: the layout it is added to gives it one. The name is read as Latin-1.
QToolButton *iconButton(const QString &icon, const QString &tip, const char *name)
{
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", "icon-button");
    button->setIcon(MaterialIcons::icon(icon, 22, ColorRole::text));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}
} // namespace

int MyLibraryScreen::columnsForWidth(int width)
{
    // One column for each full 280 px, held between 1 and 5: 279 px gives 0 and so 1, 840 px gives
    // 3, 1700 px gives 6 and so 5. The lower bound also keeps layoutGrid() from dividing by zero.
    // The upper bound is repeated in the stretch loop there, and the two must change together.
    return std::clamp(int(std::floor(width / 280.0)), 1, 5);
}

// Builds each widget once, then lets refresh() fill them from the members. No request is made
// here: the first load waits for showEvent().
MyLibraryScreen::MyLibraryScreen(bool isDark_, std::function<void()> onClose_, QWidget *parent)
    : QWidget(parent), isDark(isDark_), onClose(std::move(onClose_))
{
    setObjectName(QStringLiteral("MyLibraryScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 16, 12, 8);
    headerRow->setSpacing(12);
    headerRow->addWidget(MaterialIcons::label(QStringLiteral("video_library"), 28, nullptr, QStringLiteral("danger")));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = plainLabel(QStringLiteral("My Library"), "title");
    title->setFont(Typography::font(TextRole::pageTitle));
    titles->addWidget(title);
    auto *subtitle = plainLabel(QStringLiteral("Your saved cloud creations & gallery publications"), "muted");
    subtitle->setFont(Typography::font(TextRole::secondary));
    titles->addWidget(subtitle);
    headerRow->addLayout(titles, 1);
    m_storage = new QWidget;
    m_storage->setObjectName(QStringLiteral("storage"));
    auto *storageRow = new QHBoxLayout(m_storage);
    storageRow->setContentsMargins(0, 0, 8, 0);
    storageRow->addWidget(MaterialIcons::label(QStringLiteral("cloud"), 18, nullptr, QStringLiteral("muted")));
    auto *storageColumn = new QVBoxLayout;
    storageColumn->setSpacing(4);
    m_storageText = plainLabel(QString(), "storage-text");
    m_storageText->setObjectName(QStringLiteral("storageText"));
    m_storageText->setWordWrap(false);
    m_storageText->setFont(Typography::font(TextRole::caption));
    storageColumn->addWidget(m_storageText);
    m_storageBar = new QProgressBar;
    m_storageBar->setObjectName(QStringLiteral("storageBar"));
    m_storageBar->setAccessibleName(QStringLiteral("Storage used"));
    m_storageBar->setProperty("role", "storage-bar");
    // Thousandths of the quota, so that a thin bar moves in fine steps: refresh() writes 250 for a
    // quarter used.
    m_storageBar->setRange(0, 1000);
    m_storageBar->setTextVisible(false);
    m_storageBar->setFixedHeight(4);
    storageColumn->addWidget(m_storageBar);
    storageRow->addLayout(storageColumn);
    headerRow->addWidget(m_storage);
    auto *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Refresh Library"), "refresh");
    // May be pressed while a load is running: the new load takes a higher m_loadGeneration, and
    // the older one then drops its answer.
    connect(refreshButton, &QToolButton::clicked, this,
            [this] { startDetached(_loadInitialData(), "MyLibraryScreen", "Loading the library"); });
    headerRow->addWidget(refreshButton);
    auto *closeButton = iconButton(QStringLiteral("close"), QStringLiteral("Close Library"), "closeLibrary");
    connect(closeButton, &QToolButton::clicked, this, [this] {
        // An empty std::function throws when called, so a page made without a close handler must
        // be tested for here.
        if (onClose)
            onClose();
    });
    headerRow->addWidget(closeButton);
    column->addWidget(header);

    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(20, 6, 20, 10);
    filterRow->setSpacing(8);
    // The label is more than a caption: refresh() compares the chip's text with m_filter to find
    // the selected chip, and mediaType() turns it into the value sent to the service. Changing a
    // label therefore changes the request.
    for (const QString &label : filters) {
        auto *chip = new LibraryFilterChip(label);
        connect(chip, &QPushButton::clicked, this, [this, label] { _handleFilterChange(label); });
        filterRow->addWidget(chip);
        m_chips << chip;
    }
    filterRow->addStretch(1);
    m_count = plainLabel(QString(), "muted");
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setWordWrap(false);
    filterRow->addWidget(m_count);
    column->addLayout(filterRow);

    // The order in which pages are added has no meaning, since refresh() chooses the page by
    // pointer and not by index.
    m_body = new QStackedWidget;
    m_spinnerPage = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(m_spinnerPage);
    auto *spinner = new CircularProgressIndicator;
    spinner->setColorRole(ColorRole::accent);
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_spinnerPage);
    m_errorPage = _buildErrorView();
    m_body->addWidget(m_errorPage);
    m_emptyPage = _buildEmptyState();
    m_body->addWidget(m_emptyPage);
    // The widget returned is m_scroll itself, which refresh() later names as the current page.
    m_body->addWidget(_buildLibraryGrid());
    column->addWidget(m_body, 1);
    // Must come last: refresh() and the layoutGrid() it calls use the labels, the chips, the
    // stack, the scroll area and the grid without testing whether they exist.
    refresh();
}

QWidget *MyLibraryScreen::_buildEmptyState()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("emptyView"));
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(MaterialIcons::label(QStringLiteral("bookmark_border"), 48, nullptr, QStringLiteral("muted")), 0,
                      Qt::AlignHCenter);
    auto *title = plainLabel(QStringLiteral("No saved generations yet"), "title");
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(Typography::font(TextRole::dialogTitle));
    column->addWidget(title);
    auto *text = plainLabel(
        QStringLiteral("When generating in Cloud GPU mode, tap the \"Save\" action on any creation to "
                       "add it to your library and publish to the Community Gallery."),
        "muted");
    text->setAlignment(Qt::AlignHCenter);
    text->setMaximumWidth(460);
    // In a row of its own between stretches, not aligned in the column: an aligned item
    // is given the height of its text at the column's width, and the text wraps at 460
    // px into more lines than that height holds.
    auto *textRow = new QHBoxLayout;
    textRow->addStretch(1);
    // The large factor gives the text nearly the whole row until it reaches its maximum of 460 px;
    // past that the two side stretches share the rest and keep it centred. In a row of 408 px it
    // gets about 400.
    textRow->addWidget(text, 100);
    textRow->addStretch(1);
    column->addLayout(textRow);
    auto *button = new QPushButton(QStringLiteral("Refresh Library"));
    button->setObjectName(QStringLiteral("emptyRefresh"));
    button->setProperty("role", "outlined");
    connect(button, &QPushButton::clicked, this,
            [this] { startDetached(_loadInitialData(), "MyLibraryScreen", "Loading the library"); });
    column->addWidget(button, 0, Qt::AlignHCenter);
    // Twice the stretch of the top, so a third of the free height lies above the content and two
    // thirds below it.
    column->addStretch(2);
    return page;
}

// Also creates m_errorLabel, left empty here: refresh() writes m_error into it, so the page is
// built once and serves every failure.
QWidget *MyLibraryScreen::_buildErrorView()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("errorView"));
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(MaterialIcons::label(QStringLiteral("error_outline"), 44, nullptr, QStringLiteral("danger")), 0,
                      Qt::AlignHCenter);
    m_errorLabel = plainLabel(QString());
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setProperty("tone", "danger");
    m_errorLabel->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_errorLabel);
    auto *button = new QPushButton(QStringLiteral("Try Again"));
    button->setObjectName(QStringLiteral("tryAgain"));
    button->setProperty("role", "outlined");
    // The load clears m_error before its first wait, so the spinner replaces this page at once.
    connect(button, &QPushButton::clicked, this,
            [this] { startDetached(_loadInitialData(), "MyLibraryScreen", "Loading the library"); });
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return page;
}

// Creates the frame of the grid without any card, along with m_grid, m_loadMore and its spinner.
// refresh() makes the cards as items arrive, and layoutGrid() places them.
QWidget *MyLibraryScreen::_buildLibraryGrid()
{
    m_scroll = new QScrollArea;
    m_scroll->setFocusPolicy(Qt::NoFocus); // its contents take the focus, not the container
    m_scroll->setObjectName(QStringLiteral("libraryGrid"));
    m_scroll->setProperty("role", "transparent");
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets the stretched grid columns share
    // it. With the horizontal bar off, the cards have to fit that width, and layoutGrid() counts
    // on it.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kSideMargin, 10, kSideMargin, 40);
    column->setSpacing(kGap);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(kGap);
    m_grid->setVerticalSpacing(kGap);
    column->addLayout(m_grid);
    m_loadMore = new QPushButton(QStringLiteral("Load More Generations"));
    m_loadMore->setObjectName(QStringLiteral("loadMore"));
    m_loadMore->setProperty("role", "outlined");
    m_loadMore->setIcon(MaterialIcons::icon(QStringLiteral("expand_more"), 18, ColorRole::text));
    m_loadMoreSpinner = new CircularProgressIndicator;
    m_loadMoreSpinner->setColorRole(ColorRole::muted);
    m_loadMoreSpinner->setStrokeWidth(2);
    m_loadMoreSpinner->setFixedSize(14, 14);
    auto *moreRow = new QHBoxLayout;
    moreRow->addStretch(1);
    moreRow->addWidget(m_loadMoreSpinner);
    moreRow->addWidget(m_loadMore);
    moreRow->addStretch(1);
    column->addLayout(moreRow);
    // Takes up the height left over, so a short list stays at the top with the button right below
    // its last row.
    column->addStretch(1);
    connect(m_loadMore, &QPushButton::clicked, this,
            [this] { startDetached(_loadMore(), "MyLibraryScreen", "Loading more"); });
    m_scroll->setWidget(content);
    return m_scroll;
}

// The card is not tied to one record, because refresh() hands out records by position. The
// handlers therefore work on the record the card passes in. The three coroutines take it by value:
// their copy lives through the waits, while the card's own record may be overwritten or deleted.
LibraryCard *MyLibraryScreen::_buildLibraryCard()
{
    LibraryCard::Actions actions;
    actions.onCopyLink = [this](const SavedGeneration &g) { _copyWebLink(g); };
    actions.onUnpublish = [this](const SavedGeneration &g) {
        startDetached(_handleUnpublish(g), "MyLibraryScreen", "Unpublishing");
    };
    actions.onPublish = [this](const SavedGeneration &g) {
        startDetached(_handlePublish(g), "MyLibraryScreen", "Publishing");
    };
    actions.onDelete = [this](const SavedGeneration &g) {
        startDetached(_handleDelete(g), "MyLibraryScreen", "Deleting");
    };
    // Without a parent until layoutGrid() adds it to m_grid, which refresh() has done right after
    // it makes new cards.
    return new LibraryCard(actions);
}

// "All" becomes no type at all, and any other label is sent in lower case. _loadInitialData() also
// keeps the result in m_itemsType, to know later which filter the list was read for.
std::optional<QString> MyLibraryScreen::mediaType() const
{
    if (m_filter == QLatin1String("All"))
        return std::nullopt;
    return m_filter.toLower();
}

// The one place that carries the members over to the widgets. The other methods change state and
// then call it. It starts no request and can be called at any time, as often as needed, once the
// constructor has built the widgets.
void MyLibraryScreen::refresh()
{
    // Hidden until a profile has been read, and hidden again if a later load brings back none.
    m_storage->setVisible(m_profile.has_value());
    if (m_profile) {
        m_storageText->setText(QStringLiteral("Storage: ") + QString::number(m_profile->storageUsedGB, 'f', 2)
                               + QStringLiteral(" GB / ") + QString::number(m_profile->storageQuotaGB, 'f', 0)
                               + QStringLiteral(" GB"));
        // A quota of 0 reads as full once anything is stored.
        const double share = m_profile->storageQuotaGB > 0  ? m_profile->storageUsedGB / m_profile->storageQuotaGB
                             : m_profile->storageUsedGB > 0 ? 1.0
                                                            : 0.0;
        // std::clamp lets NaN through, and rounding NaN to an integer has no defined result, so a
        // share that is not finite counts as 0 first. 3.2 of 10 GB gives 320; 12 of 10 GB is cut
        // to 1 and gives 1000.
        m_storageBar->setValue(int(std::lround(std::clamp(std::isfinite(share) ? share : 0.0, 0.0, 1.0) * 1000)));
    }
    for (LibraryFilterChip *chip : m_chips) {
        // Returns at once when nothing changed, so the many calls of refresh() do not restart the
        // chip's animation.
        chip->setSelected(chip->text() == m_filter);
        chip->setAccessibleName(chip->text());
    }
    // The total the service reported for this filter, which can be larger than the number of cards
    // loaded so far.
    m_count->setText(QString::number(m_total) + QStringLiteral(" items")
                     + (m_stale ? QStringLiteral(" · could not refresh: the last list read") : QString()));
    m_errorLabel->setText(m_error.value_or(QString()));

    // Cards are reused by position, and only the difference is deleted or made. With 20 cards and
    // 19 items left the last card goes, whichever item was removed, and the others take over the
    // records that moved up.
    while (m_cards.size() > m_items.size())
        delete m_cards.takeLast();
    while (m_cards.size() < m_items.size())
        m_cards << _buildLibraryCard();
    for (int i = 0; i < m_items.size(); ++i) {
        m_cards[i]->setGeneration(m_items.at(i));
        // Busy is kept by record id and not by card, so the mark follows its record when a removal
        // or a reload moves it to another card.
        m_cards[i]->setBusy(m_busyIds.contains(m_items.at(i).id));
    }
    layoutGrid();
    m_loadMore->setVisible(m_hasMore);
    m_loadMore->setEnabled(!m_loadingMore);
    m_loadMore->setText(m_loadingMore ? QStringLiteral("Loading...") : QStringLiteral("Load More Generations"));
    m_loadMore->setAccessibleName(m_loadMore->text());
    m_loadMoreSpinner->setVisible(m_hasMore && m_loadingMore);

    // The order decides: loading hides an older error, and an error hides the items still held in
    // m_items. _loadMore() leaves m_loading alone, so the grid stays in view while a next page is
    // read.
    QWidget *page = m_loading ? m_spinnerPage : m_error ? m_errorPage : m_items.isEmpty() ? m_emptyPage : m_scroll;
    m_body->setCurrentWidget(page);
}

// Works out the number of columns and the card height from the width available. It runs from
// refresh(), when cards come or go, and on each resize.
void MyLibraryScreen::layoutGrid()
{
    // Until the stack has been given a width, the width of the page itself stands in for it.
    const int width = m_body->width() > 0 ? m_body->width() : this->width();
    const int columns = columnsForWidth(width);
    const bool moved = columns != m_columns;
    m_columns = columns;
    const int scrollbar = m_scroll->verticalScrollBar()->isVisible() ? m_scroll->verticalScrollBar()->width() : 0;
    // For 940 px without a scroll bar there are 3 columns: (940 - 40 - 32) / 3 = 289 px wide and
    // int(289 / 0.76) = 380 px high. Only the height is set on the card; its width comes from the
    // column stretch. The floor of 60 keeps the height positive on a very narrow page.
    const int tile = std::max(60, (width - scrollbar - 2 * kSideMargin - kGap * (columns - 1)) / columns);
    const int height = int(tile / kTileRatio);
    for (int i = 0; i < m_cards.size(); ++i) {
        LibraryCard *card = m_cards.at(i);
        card->setFixedHeight(height);
        // Cards are placed again only when the number of columns changed or the card is new, so a
        // plain resize just sets heights. Card 7 of a grid with 3 columns goes to row 2, column 1,
        // counted from 0. Removals delete cards from the end, so the cells of the others stay
        // right.
        if (moved || m_grid->indexOf(card) < 0)
            m_grid->addWidget(card, i / columns, i % columns);
    }
    // Runs over the largest number of columns, not the current one: after going from 5 to 3,
    // columns 3 and 4 must lose their stretch or they would still claim a share of the width.
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void MyLibraryScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing loads. Hiding and showing the page again keeps its list, filter and
    // scroll position.
    if (!m_started) {
        m_started = true;
        startDetached(_loadInitialData(), "MyLibraryScreen", "Loading the library");
    }
}

void MyLibraryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutGrid();
}

// Signs in, reads the profile, then reads page 1 for the current filter and replaces the list with
// it. Members are written only after the last answer, and only if the page still exists and no
// later load has begun, so the latest filter wins whatever order the answers arrive in.
QCoro::Task<void> MyLibraryScreen::_loadInitialData()
{
    // If load 4 is waiting when a filter click starts load 5, the answer to 4 finds 4 != 5 and is
    // dropped. It leaves m_loading set, since load 5 will clear it.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_error.reset();
    // A next page of the former list no longer belongs to what is loaded now.
    m_loadingMore = false;
    refresh();
    // The page or the client can be destroyed during any wait. Both pointers then turn null, so
    // they are tested after a wait and before a member is used or a call is made.
    QPointer<MyLibraryScreen> self(this);
    QPointer<CloudApiService> client(StudioServices::current().cloudService());
    const std::optional<QString> type = mediaType();
    try {
        if (!client)
            throw std::runtime_error("the cloud client is gone");
        auto init = client->initAuth();
        co_await std::move(init);
        if (!client)
            throw std::runtime_error("the cloud client is gone");
        auto fetchProfile = client->fetchCurrentUser();
        const std::optional<CloudUserProfile> profile = co_await std::move(fetchProfile);
        if (!client)
            throw std::runtime_error("the cloud client is gone");
        auto fetchPage = client->fetchMyGenerations(type, 1);
        const MyGenerationsResponse response = co_await std::move(fetchPage);
        if (!self || generation != m_loadGeneration)
            co_return;
        m_profile = profile;
        if (response.failed) {
            // Unknown is not empty: the list shown for this filter stays, marked as the
            // last one read; with none, the page says the library could not be loaded.
            m_loading = false;
            // m_items is replaced only by a successful read, so after a filter change it still
            // holds the list of the former filter. Comparing the types keeps that list from being
            // shown as the answer to the new one; the error page covers it instead.
            if (!m_items.isEmpty() && m_itemsType == type)
                m_stale = true;
            else
                m_error = QStringLiteral("Failed to load library: the service gave no answer that could be read. "
                                         "Check your connection and try again.");
            refresh();
            co_return;
        }
        m_stale = false;
        m_itemsType = type;
        m_items = response.data;
        m_removedSincePages = 0;
        // The page number the service reports, from which _loadMore() works out where to go on.
        m_page = response.page;
        m_total = response.total;
        m_hasMore = response.hasMore;
        m_loading = false;
        refresh();
    } catch (const std::exception &failure) {
        // Tested first, as the exception may come from a load already replaced or from a page that
        // is gone. Unlike an answer marked as failed, an exception shows the error page even when
        // a list for this filter is held.
        if (!self || generation != m_loadGeneration)
            co_return;
        m_error = QStringLiteral("Failed to load library: ") + QString::fromUtf8(failure.what());
        m_loading = false;
        refresh();
    }
}

// Appends the items that follow those already shown. A failure gives no message: the list stays as
// it was and the button can be pressed again.
QCoro::Task<void> MyLibraryScreen::_loadMore()
{
    if (!m_hasMore || m_loadingMore)
        co_return;
    // Read but not raised, because a next page belongs to the list already loaded. When
    // _loadInitialData() raises the number, this call ends without touching m_loadingMore, which
    // that load has already cleared.
    const quint64 generation = m_loadGeneration;
    m_loadingMore = true;
    refresh();
    QPointer<MyLibraryScreen> self(this);
    QPointer<CloudApiService> client(StudioServices::current().cloudService());
    const std::optional<QString> type = mediaType();
    // Items removed here moved the service's later items forward by as many places: the
    // first one not shown yet may now stand on a page already read. That page is read
    // again with the next one, and only items not shown yet are added.
    const int size = CloudApiService::libraryPageSize;
    // Taking a page size of 20 as an example: with 2 pages read and nothing removed, shown is 40
    // and only page 3 is asked for. With 3 items removed, shown is 37, so page 2 is read again and
    // then page 3. With 20 removed, shown is 20 and page 2 alone is enough.
    const int shown = std::max(0, m_page * size - m_removedSincePages);
    const int firstPage = shown / size + 1;
    const int lastPage = shown % size == 0 ? firstPage : firstPage + 1;
    try {
        MyGenerationsResponse response;
        QList<SavedGeneration> arrived;
        for (int page = firstPage; page <= lastPage; ++page) {
            if (!client)
                throw std::runtime_error("the cloud client is gone");
            auto fetchPage = client->fetchMyGenerations(type, page);
            response = co_await std::move(fetchPage);
            if (!self || generation != m_loadGeneration)
                co_return;
            arrived.append(response.data);
            // Ends early when the service has nothing further or answers with another page than
            // the one asked for. The last response read supplies the page number, total and
            // hasMore below.
            if (!response.hasMore || response.page != page)
                break;
        }
        // Ids are added as items are taken, so a record that appears twice among the arrived pages
        // is also appended only once.
        QSet<QString> known;
        for (const SavedGeneration &item : std::as_const(m_items))
            known.insert(item.id);
        for (const SavedGeneration &item : std::as_const(arrived)) {
            if (!known.contains(item.id)) {
                known.insert(item.id);
                m_items.append(item);
            }
        }
        // The paging members change only after every page has arrived. If the second of two
        // requests throws, they are untouched, and the next press works out the same range again.
        m_removedSincePages = 0;
        m_page = response.page;
        m_hasMore = response.hasMore;
        m_total = response.total;
        m_loadingMore = false;
        refresh();
    } catch (...) {
        if (!self || generation != m_loadGeneration)
            co_return;
        m_loadingMore = false;
        refresh();
    }
}

void MyLibraryScreen::_handleFilterChange(const QString &label)
{
    if (label == m_filter)
        return;
    // Set before the load starts, since mediaType() reads it there and the load's first refresh()
    // moves the highlight to the new chip.
    m_filter = label;
    startDetached(_loadInitialData(), "MyLibraryScreen", "Loading the library");
}

// Asks, deletes at the service, then takes the item out of the list held here instead of reading
// the library again, so the pages already loaded stay in place.
QCoro::Task<void> MyLibraryScreen::_handleDelete(SavedGeneration generation)
{
    QPointer<MyLibraryScreen> self(this);
    ConfirmDialog::Content question;
    question.title = QStringLiteral("Delete Saved Generation?");
    question.icon = QStringLiteral("delete_outline");
    question.iconTone = QStringLiteral("danger");
    question.paragraphs = {QStringLiteral("This action is destructive and cannot be undone."),
                           QStringLiteral("The media file will be permanently removed from cloud storage and your "
                                          "storage quota will be freed up.")};
    question.note = QStringLiteral("Prompt: \"") + OutsideText::forDisplay(generation.prompt) + QStringLiteral("\"");
    question.confirmText = QStringLiteral("Permanently Delete");
    // Marked busy before the dialog opens, so a second click on the same card cannot open a second
    // question for it.
    if (!beginCardRequest(generation.id))
        co_return;
    try {
        // False stands for a refusal by the user, a failed request, or a page or client that is
        // gone; in each case the list is left alone and no notice appears.
        auto remove = _confirmAndRequest(question, &CloudApiService::deleteGeneration, generation.id);
        const bool deleted = co_await std::move(remove);
        if (!self)
            co_return;
        endCardRequest(generation.id);
        if (!deleted)
            co_return;
        // Searched by id, since a reload during the wait may have moved the item or replaced the
        // list. The number found feeds m_removedSincePages, from which _loadMore() knows how far
        // the service's later items have moved forward.
        const qsizetype removed = m_items.removeIf(
            [&generation](const SavedGeneration &item) { return item.id == generation.id; });
        m_removedSincePages += int(removed);
        m_total = std::max(0, m_total - 1);
        refresh();
        QPointer<CloudApiService> client(StudioServices::current().cloudService());
        if (!client)
            co_return;
        // The storage used has changed, so the profile is read again. The card is already gone
        // from the grid by then, and if no profile comes back the former figures stay.
        auto fetchProfile = client->fetchCurrentUser();
        const std::optional<CloudUserProfile> profile = co_await std::move(fetchProfile);
        if (!self)
            co_return;
        if (profile) {
            m_profile = profile;
            refresh();
        }
        BottomNotice::show(this, QStringLiteral("Generation deleted and storage freed."), ColorRole::accentDeep,
                           kNoticeMs);
    } catch (...) {
        // When the profile read is what throws, the request has already been ended above, and this
        // second call finds no id to remove and does nothing.
        if (self)
            endCardRequest(generation.id);
    }
}

QCoro::Task<void> MyLibraryScreen::_handlePublish(SavedGeneration generation)
{
    QPointer<MyLibraryScreen> self(this);
    if (!beginCardRequest(generation.id))
        co_return;
    // Stays empty both when the flow ends without a record and when it throws, so the two take the
    // same path: the card is released and the list is unchanged.
    std::optional<SavedGeneration> updated;
    try {
        auto flow = ModerationOutcomeDialog::showPublishFlow(this, generation, isDark);
        updated = co_await std::move(flow);
    } catch (...) {
    }
    if (!self)
        co_return;
    endCardRequest(generation.id);
    if (!updated)
        co_return;
    // The record may have left the list while the dialog was open, for instance through a change
    // of filter; then there is nothing to redraw.
    if (_replaceItem(*updated))
        refresh();
}

// Asks and sends the request itself instead of using _confirmAndRequest(), whose single bool could
// not tell a refusal by the user from a refusal by the service or a lost answer. Each of these
// ends differently here.
QCoro::Task<void> MyLibraryScreen::_handleUnpublish(SavedGeneration generation)
{
    QPointer<MyLibraryScreen> self(this);
    ConfirmDialog::Content question;
    question.title = QStringLiteral("Unpublish from Gallery?");
    question.paragraphs = {QStringLiteral("This will remove your creation from the public Community Gallery. It will "
                                          "still remain in your private library.")};
    question.confirmText = QStringLiteral("Unpublish");
    if (!beginCardRequest(generation.id))
        co_return;
    try {
        auto ask = ConfirmDialog::ask(this, question);
        const bool yes = co_await std::move(ask);
        QPointer<CloudApiService> client(StudioServices::current().cloudService());
        if (!self)
            co_return;
        // The page is tested before this, because endCardRequest() uses its members. A declined
        // question only releases the card.
        if (!yes || !client) {
            endCardRequest(generation.id);
            co_return;
        }
        auto request = client->unpublishGeneration(generation.id);
        const bool done = co_await std::move(request);
        if (!self)
            co_return;
        if (!done && client && client->lastUnpublishLost()) {
            // Private or not is unknown: the library tells, before Unpublish is offered again.
            auto look = client->findGenerationById(generation.id);
            // Two levels: an empty outer value means the library could not be read, an empty inner
            // one that it was read but holds no such record. The card stays busy until this answer
            // is in.
            const std::optional<std::optional<SavedGeneration>> found = co_await std::move(look);
            if (!self)
                co_return;
            endCardRequest(generation.id);
            tellLostUnpublish(found);
            co_return;
        }
        endCardRequest(generation.id);
        if (!done) {
            BottomNotice::show(this, QStringLiteral("Could not unpublish: the service refused. Please try again."),
                               ColorRole::danger, kNoticeMs);
            co_return;
        }
        // A success is applied to a copy of the record with only isPublic changed, so no further
        // read is needed for the card to show it as private.
        SavedGeneration unpublished = generation;
        unpublished.isPublic = false;
        _replaceItem(unpublished);
        refresh();
        BottomNotice::show(this, QStringLiteral("Unpublished from Community Gallery"), ColorRole::accentDeep,
                           kNoticeMs);
    } catch (...) {
        if (self)
            endCardRequest(generation.id);
    }
}

void MyLibraryScreen::tellLostUnpublish(const std::optional<std::optional<SavedGeneration>> &found)
{
    if (!found) {
        BottomNotice::show(this,
                           QStringLiteral("The answer to the unpublish was lost and your library could not be read: "
                                          "it may be private already. Refresh the library before trying again."),
                           ColorRole::danger, kNoticeMs);
        return;
    }
    // The library was read and the record is not in it, so the list shown is out of date as a
    // whole and is loaded again.
    if (!*found) {
        startDetached(_loadInitialData(), "MyLibraryScreen", "Loading the library");
        return;
    }
    // Whatever the state turns out to be, the card takes the record as the service holds it now;
    // the notice then says which of the two it is.
    _replaceItem(**found);
    refresh();
    if ((*found)->isPublic)
        BottomNotice::show(this,
                           QStringLiteral("The answer to the unpublish was lost, and the creation is still public. "
                                          "You can unpublish it again."),
                           ColorRole::danger, kNoticeMs);
    else
        BottomNotice::show(this, QStringLiteral("Unpublished from Community Gallery"), ColorRole::accentDeep,
                           kNoticeMs);
}

// Claims a record for one request. A caller that gets true must call endCardRequest() on every
// path on which the page still exists, or the card's actions stay disabled; one that gets false
// must leave without calling it, as the claim belongs to another request.
bool MyLibraryScreen::beginCardRequest(const QString &id)
{
    if (m_busyIds.contains(id))
        return false;
    m_busyIds.insert(id);
    refresh();
    return true;
}

void MyLibraryScreen::endCardRequest(const QString &id)
{
    // Redraws only if the id was still marked, so ending the same request twice has no effect.
    if (m_busyIds.remove(id))
        refresh();
}

// Shows the question and, on a yes, calls the given member of the service with the id. The
// arguments are taken by value because they must outlive the caller's full expression while the
// dialog is open.
QCoro::Task<bool> MyLibraryScreen::_confirmAndRequest(ConfirmDialog::Content question,
                                                      QCoro::Task<bool> (CloudApiService::*request)(QString),
                                                      QString id)
{
    QPointer<MyLibraryScreen> self(this);
    auto ask = ConfirmDialog::ask(this, question);
    const bool yes = co_await std::move(ask);
    // Looked up after the answer and not before, since the dialog can stay open for long and the
    // service may have changed meanwhile.
    QPointer<CloudApiService> client(StudioServices::current().cloudService());
    if (!yes || !self || !client)
        co_return false;
    auto call = (client.data()->*request)(id);
    const bool done = co_await std::move(call);
    // Also false when the page was destroyed during the request, even if the service did carry it
    // out; a caller must still test its own pointer before using a member.
    co_return done &&self;
}

// Overwrites the record in place, so its position and card stay the same, and returns false if the
// id is no longer listed. It does not redraw: the caller follows with refresh().
bool MyLibraryScreen::_replaceItem(const SavedGeneration &generation)
{
    for (SavedGeneration &item : m_items) {
        if (item.id == generation.id) {
            item = generation;
            return true;
        }
    }
    return false;
}

// Needs no request and no busy mark, as the address comes from the record itself. The notice
// repeats the exact text put on the clipboard.
void MyLibraryScreen::_copyWebLink(const SavedGeneration &generation)
{
    const QString address = generation.webGalleryUrl().toString();
    QGuiApplication::clipboard()->setText(address);
    BottomNotice::show(this, QStringLiteral("Web Gallery URL copied: ") + address);
}
