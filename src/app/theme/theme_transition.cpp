// Moves the application to a new theme without a flash and without a long turn of the loop.
#include "theme/theme_transition.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "loop/turn_slicer.h"
#include "theme/window_picture.h"

namespace {

// The property that marks a widget answering a toggle at once (ThemeTransition::answersAtOnce).
constexpr char kAnswersAtOnce[] = "themeAnswersAtOnce";

// A frame of the fade's animation.
constexpr qint64 frameMs = 16;

bool spent(const QElapsedTimer &clock, double budgetMs)
{
    return clock.nsecsElapsed() >= qint64(budgetMs * 1e6);
}

QSize pixelSize(const QWidget *window)
{
    const qreal ratio = window->devicePixelRatio();
    return {qCeil(window->width() * ratio), qCeil(window->height() * ratio)};
}

// The picture the window shows now, as its backing store holds it, on the platforms whose
// backing store keeps the whole picture in memory; a null image elsewhere.
QImage storedPicture(QWidget *window)
{
    static const bool storeKeepsPicture = [] {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("xcb") || platform == QLatin1String("offscreen")
               || platform == QLatin1String("windows");
    }();
    QBackingStore *store = storeKeepsPicture ? window->backingStore() : nullptr;
    QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return {};
    const auto *image = static_cast<const QImage *>(device);
    const QSize size = pixelSize(window);
    if (image->width() < size.width() || image->height() < size.height())
        return {};
    // The same pixels, without the backing store's device pixel ratio.
    return QImage(image->constBits(), size.width(), size.height(), image->bytesPerLine(), image->format());
}

// A window-sized picture in memory. Memory is given to a program page by page as it is
// first written, which on some machines costs as much as drawing the window: a new
// picture is first written a slice at a time.
class Picture
{
public:
    bool isReady() const { return !m_image.isNull() && m_written >= m_image.height(); }
    QImage &image() { return m_image; }
    const QImage &image() const { return m_image; }

    // Makes room for a picture of `window`, writing it for about `budgetMs`; true once
    // all of it is written.
    bool prepare(const QWidget *window, double budgetMs, const QElapsedTimer &clock)
    {
        const QSize size = pixelSize(window);
        if (m_image.size() != size) {
            m_image = QImage(size, QImage::Format_RGB32);
            m_written = 0;
        }
        m_image.setDevicePixelRatio(window->devicePixelRatio());
        const qsizetype line = m_image.bytesPerLine();
        uchar *bits = m_image.bits();
        while (m_written < size.height() && !spent(clock, budgetMs)) {
            const int rows = std::min(64, size.height() - m_written);
            std::memset(bits + m_written * line, 0, size_t(rows * line));
            m_written += rows;
        }
        return isReady();
    }

    // Copies what `window` shows now (its backing store, else the window painted anew).
    void copyShown(QWidget *window)
    {
        const QImage stored = storedPicture(window);
        const QImage shown = stored.isNull() ? window->grab().toImage() : stored;
        // Pixel for pixel, whatever the ratio.
        const qreal ratio = m_image.devicePixelRatio();
        m_image.setDevicePixelRatio(1.0);
        QImage pixels = shown;
        pixels.setDevicePixelRatio(1.0);
        {
            QPainter painter(&m_image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, pixels);
        }
        m_image.setDevicePixelRatio(ratio);
    }

private:
    QImage m_image;
    int m_written = 0;
};

// Lies over a whole window while its theme changes: shows the old picture, then the old
// one fading into the new one, and at last gives way to the window a band at a time, top
// down. It is opaque, so nothing under it is painted meanwhile, and lets every click
// through.
class ThemeCover : public QWidget
{
public:
    explicit ThemeCover(QWidget *window) : QWidget(window), m_window(window)
    {
        setObjectName(QStringLiteral("ThemeCover"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }
    ~ThemeCover() override { WindowPicture::end(m_window); }

    QWidget *window() const { return m_window; }
    bool isCovering() const { return isVisible(); }

    // Readies the picture of what the window shows now, for about `budgetMs`; true once
    // the cover shows it over the whole window (and no new picture yet).
    bool coverSome(double budgetMs, const QElapsedTimer &clock)
    {
        if (!m_old.prepare(m_window, budgetMs, clock))
            return false;
        m_old.copyShown(m_window);
        m_rendered = 0;
        m_weight = 0;
        m_top = 0;
        m_size = m_window->size();
        setGeometry(m_window->rect());
        raise();
        show();
        update();
        return true;
    }

    // Draws the parts of the window that answer a toggle at once into the old picture, as
    // they draw themselves now with what lies under them, so the cover shows them changed
    // while the rest of the window waits for the fade; each part once a toggle (one made
    // anew by the toggle, once it shows). A part that is, or lies in, a widget in the middle
    // of its restyle (not polished) is left as it was. True when a part waits to show (one
    // made anew, in a widget whose show is still to come).
    bool showAnswers()
    {
        if (!isCovering() || !fits())
            return false;
        const QRect whole = m_window->rect();
        bool waiting = false;
        for (QWidget *part : m_window->findChildren<QWidget *>()) {
            if (!part->property(kAnswersAtOnce).toBool() || m_answered.contains(part))
                continue;
            if (!part->isVisible()) {
                waiting = waiting || !part->isHidden();
                continue;
            }
            bool polished = true;
            for (const QWidget *in = part; in && polished; in = in == m_window ? nullptr : in->parentWidget())
                polished = in->testAttribute(Qt::WA_WState_Polished);
            if (!polished)
                continue;
            const QRect place = QRect(part->mapTo(m_window, QPoint(0, 0)), part->size()).intersected(whole);
            if (place.isEmpty())
                continue;
            drawWindow(m_old.image(), place);
            m_answered.append(part);
            // On the screen now, not in the next pass's paint.
            repaint(place);
        }
        return waiting;
    }

    // A new toggle: each part answers it again.
    void forgetAnswers() { m_answered.clear(); }

    // Forgets the new picture drawn so far: the fade starts again from the old one.
    void dropNewPicture()
    {
        WindowPicture::end(m_window);
        m_rendered = 0;
        m_weight = 0;
        update();
    }

    bool fits() const { return m_window && m_window->size() == m_size; }
    bool hasNewPicture() const { return m_new.isReady() && m_rendered >= m_window->height(); }

    // Draws the next bands of the window's new picture for about `budgetMs`; true once
    // it is whole. The bands make one picture of the window (WindowPicture): views that
    // keep a picture of what lies beneath them (the composer's frosted panel) take a new
    // one as they are first drawn into it, after what lies beneath, and draw the other
    // bands from it.
    bool renderSome(double budgetMs, const QElapsedTimer &clock)
    {
        const QSize size = m_window->size();
        if (!m_new.isReady() || m_new.image().size() != pixelSize(m_window)) {
            if (!m_new.prepare(m_window, budgetMs, clock))
                return false;
            m_rendered = 0;
        }
        QImage &image = m_new.image();
        if (m_rendered == 0 && size.height() > 0)
            WindowPicture::begin(m_window);
        while (m_rendered < size.height()) {
            const double left = budgetMs - clock.nsecsElapsed() / 1e6;
            if (left <= 0)
                break;
            const int rows = std::clamp(int(bandRowsPerMs() * left), 8, size.height() - m_rendered);
            const QRect band(0, m_rendered, size.width(), rows);
            QElapsedTimer bandClock;
            bandClock.start();
            drawWindow(image, band);
            const double bandMs = bandClock.nsecsElapsed() / 1e6;
            m_renderMs += bandMs;
            m_renderRows += rows;
            m_lastBandRowsPerMs = bandMs > 0.05 ? rows / bandMs : 0;
            m_rendered += rows;
        }
        if (m_rendered < size.height())
            return false;
        WindowPicture::end(m_window);
        return true;
    }

    // How much of the new picture shows through the old one, from 0 to 1.
    void setWeight(qreal weight)
    {
        m_weight = weight;
        update();
    }

    // Gives way to the window by a band that paints in about a slice; true once nothing
    // of it is left.
    bool uncoverBand(double sliceMs)
    {
        const int rows = std::max(16, int(rowsPerMs() * sliceMs));
        m_top = std::min(m_window->height(), m_top + rows);
        setGeometry(0, m_top, m_window->width(), m_window->height() - m_top);
        return m_top >= m_window->height();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_rendering)
            return;
        QPainter painter(this);
        const QPoint at(0, -m_top);
        const bool fading = hasNewPicture() && m_weight > 0.0;
        if (!fading || m_weight < 1.0)
            painter.drawImage(at, m_old.image());
        if (fading) {
            painter.setOpacity(m_weight);
            painter.drawImage(at, m_new.image());
        }
    }

private:
    // Draws what the window shows in `area` (its own coordinates) into `image`, on the
    // window's ground, as if the cover were not over it.
    void drawWindow(QImage &image, const QRect &area)
    {
        {
            QPainter painter(&image);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, m_window->palette().color(QPalette::Window));
        }
        m_rendering = true;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        m_window->render(&image, area.topLeft(), QRegion(area), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        setAttribute(Qt::WA_OpaquePaintEvent, true);
        m_rendering = false;
    }

    // How many rows of the window draw in a millisecond, as learnt while drawing (a
    // careful guess before).
    double rowsPerMs() const { return m_renderMs > 0.5 ? std::max(4.0, m_renderRows / m_renderMs) : 5.0; }
    // The rows of the next band of the new picture per millisecond: parts of a window
    // that are slow to draw (a feed of pictures) lie together, so after a band slower
    // than the average the next one is sized by it.
    double bandRowsPerMs() const
    {
        return m_lastBandRowsPerMs > 0 ? std::max(1.0, std::min(rowsPerMs(), m_lastBandRowsPerMs)) : rowsPerMs();
    }

    QPointer<QWidget> m_window;
    QList<QPointer<QWidget>> m_answered; // the parts shown changed this toggle
    QSize m_size;
    Picture m_old;
    Picture m_new;

    int m_rendered = 0;
    int m_top = 0;
    qreal m_weight = 0;
    double m_renderMs = 0;
    double m_renderRows = 0;
    double m_lastBandRowsPerMs = 0;
    bool m_rendering = false;
};

ThemeCover *coverOf(const QPointer<QWidget> &widget)
{
    return static_cast<ThemeCover *>(widget.data());
}

} // namespace

ThemeTransition::ThemeTransition(QObject *parent) : QObject(parent)
{
    // Working out a theme's colours takes milliseconds (the tones are solved for): both
    // themes are worked out in an idle turn a while after the start, not in the turn of
    // the first toggle.
    QTimer::singleShot(std::chrono::seconds(1), this, [] {
        (void)TaverinTheme::light();
        (void)TaverinTheme::dark();
    });
    // A theme applied at once while the pictures are still being readied wins: no restyle
    // to the transition's theme follows it. (Once the restyle runs, the application
    // stops it itself, and the covers give way to what the windows then show.)
    connect(TaverinTheme::notifier(), &ThemeNotifier::changed, this, [this] {
        if (m_stage != Stage::covering)
            return;
        stopTurns();
        removeCovers();
        m_stage = Stage::idle;
    });
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    // The animation gives the frames; the fade's own clock, started with it, how far it is:
    // the animation's time begins at its first frame and ends at the frame after its end,
    // each up to a frame late. The fade ends at the frame nearest its end.
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] {
        if (m_fade.state() != QAbstractAnimation::Running)
            return;
        const qint64 elapsed = m_fadeClock.elapsed();
        if (elapsed + frameMs / 2 >= m_fade.duration()) {
            m_fade.stop();
            endFade();
            return;
        }
        for (const auto &cover : std::as_const(m_covers)) {
            if (cover)
                coverOf(cover)->setWeight(double(elapsed) / m_fade.duration());
        }
    });
    connect(&m_fade, &QVariantAnimation::finished, this, &ThemeTransition::endFade);
}

void ThemeTransition::answersAtOnce(QWidget *widget)
{
    widget->setProperty(kAnswersAtOnce, true);
}

ThemeTransition::~ThemeTransition()
{
    m_fade.stop();
    m_restyle.finish();
    removeCovers();
}

void ThemeTransition::animateTo(const ThemeData &target)
{
    m_to = target;
    m_sinceToggle.start();
    if (m_duration <= 0 || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_fade.stop();
        stopTurns();
        removeCovers();
        m_stage = Stage::idle;
        TaverinTheme::apply(target);
        return;
    }
    m_fade.stop();
    if (m_stage == Stage::restyling || m_stage == Stage::picturing) {
        // The windows still show their old pictures, where the new fade starts from; a
        // new picture drawn for the earlier target is stale.
        for (const auto &cover : std::as_const(m_covers)) {
            if (cover)
                coverOf(cover)->dropNewPicture();
        }
        m_restyle.start(target, coveredWindows());
        m_stage = Stage::restyling;
    } else {
        // The pictures are readied first; the restyle starts once they cover the windows.
        // Half-way through the fade or the uncovering, what the windows show now is where
        // the new fade starts from.
        if (m_stage == Stage::fading || m_stage == Stage::uncovering) {
            m_pending.clear();
            for (const auto &cover : std::as_const(m_covers))
                m_pending.append(cover);
        }
        m_stage = Stage::covering;
        const QList<QWidget *> covered = coveredWindows();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if (!window->isVisible() || window->isMinimized() || window->size().isEmpty()
                || (type != Qt::Window && type != Qt::Dialog) || covered.contains(window))
                continue;
            auto *cover = new ThemeCover(window);
            m_covers.append(cover);
            m_pending.append(cover);
        }
        QElapsedTimer clock;
        clock.start();
        coverSome(TurnSlicer::turnDeadline().remainingTimeNSecs() / 1e6, clock);
    }
    // The toggle's turn goes on to change the switch that answers it (or to make it anew,
    // shown by an event it posts); the covers show the change in the next pass of the
    // loop, after what the turn posted.
    for (const auto &cover : std::as_const(m_covers)) {
        if (cover)
            coverOf(cover)->forgetAnswers();
    }
    QCoreApplication::postEvent(this, new QEvent(showAnswersEvent()), Qt::LowEventPriority);
    scheduleTurn();
}

QEvent::Type ThemeTransition::showAnswersEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool ThemeTransition::event(QEvent *event)
{
    if (event->type() != showAnswersEvent())
        return QObject::event(event);
    // A switch whose show is still to come: once more, after it.
    if (showAnswers())
        QMetaObject::invokeMethod(this, &ThemeTransition::showAnswers, Qt::QueuedConnection);
    return true;
}

bool ThemeTransition::showAnswers()
{
    if (m_stage == Stage::idle)
        return false;
    // A switch made anew takes its place once its bar is laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    bool waiting = false;
    for (const auto &cover : std::as_const(m_covers)) {
        if (cover && coverOf(cover)->showAnswers())
            waiting = true;
    }
    return waiting;
}

bool ThemeTransition::coverSome(double sliceMs, const QElapsedTimer &clock)
{
    while (!m_pending.isEmpty()) {
        ThemeCover *cover = coverOf(m_pending.first());
        if (cover && !cover->coverSome(sliceMs, clock))
            return false;
        m_pending.removeFirst();
    }
    m_restyle.start(m_to, coveredWindows());
    m_stage = Stage::restyling;
    return true;
}

QList<QWidget *> ThemeTransition::coveredWindows() const
{
    QList<QWidget *> windows;
    for (const auto &cover : m_covers) {
        if (cover)
            windows.append(coverOf(cover)->window());
    }
    return windows;
}

void ThemeTransition::removeCovers()
{
    for (const auto &cover : std::as_const(m_covers))
        delete cover.data();
    m_covers.clear();
    m_pending.clear();
}

void ThemeTransition::dropUnfitCovers()
{
    // A window resized, hidden or gone meanwhile: its cover no longer matches it, so it
    // goes at once, and what the window shows is restyled now.
    bool dropped = false;
    for (qsizetype i = m_covers.size() - 1; i >= 0; --i) {
        ThemeCover *cover = coverOf(m_covers.at(i));
        if (cover && cover->window() && cover->window()->isVisible() && (cover->fits() || !cover->isCovering()))
            continue;
        delete cover;
        m_covers.removeAt(i);
        dropped = true;
    }
    if (dropped)
        m_restyle.finishShown();
}

void ThemeTransition::scheduleTurn()
{
    TurnSlicer *slicer = TurnSlicer::instance();
    if (m_turnQueued || !slicer)
        return;
    m_turnQueued = true;
    slicer->add(TurnSlicer::Lane::now, this, [this](const QDeadlineTimer &deadline) {
        m_turnQueued = false;
        turn(deadline);
        return true;
    });
}

void ThemeTransition::stopTurns()
{
    m_turnQueued = false;
    if (TurnSlicer *slicer = TurnSlicer::instance())
        slicer->drop(this);
}

void ThemeTransition::startFade()
{
    m_stage = Stage::fading;
    m_fade.setDuration(fadeDuration());
    m_fadeClock.start();
    m_fade.start();
}

void ThemeTransition::endFade()
{
    // Once: stopped at its last frame, the animation says it finished too.
    if (m_stage != Stage::fading)
        return;
    for (const auto &cover : std::as_const(m_covers)) {
        if (cover)
            coverOf(cover)->setWeight(1.0);
    }
    m_stage = Stage::uncovering;
    scheduleTurn();
}

int ThemeTransition::fadeDuration() const
{
    // The covers give way in about the time the windows' new pictures took to draw: the
    // windows repaint under them the same way, a band a turn, the first one a frame after
    // the fade.
    const qint64 left = m_duration - m_sinceToggle.elapsed() - m_picturing.elapsed() - frameMs;
    return int(std::clamp<qint64>(left, m_duration / 4, m_duration));
}

void ThemeTransition::turn(const QDeadlineTimer &deadline)
{
    // The slicer leaves a turn to the next pass after a long stretch of what the last one
    // posted (the layouts of the widgets it restyled), so the two do not make one pass.
    const double sliceMs = std::max(0.0, deadline.remainingTimeNSecs() / 1e6);
    QElapsedTimer clock;
    clock.start();
    dropUnfitCovers();
    switch (m_stage) {
    case Stage::idle:
        return;
    case Stage::covering:
        coverSome(sliceMs, clock);
        break;
    case Stage::restyling:
        m_restyle.step(sliceMs);
        if (!m_restyle.isShownDone())
            break;
        if (m_covers.isEmpty()) {
            // Nothing shows: the rest needs no fade.
            if (m_restyle.isDone()) {
                end();
                return;
            }
            m_stage = Stage::finishing;
            break;
        }
        m_stage = Stage::picturing;
        m_picturing.start();
        break;
    case Stage::picturing:
        drawNewPictures(sliceMs, clock);
        break;
    case Stage::fading:
        // What shows out of view, then the hidden widgets, between the frames: half a
        // slice, as the frame that follows in the same pass blends two pictures of the
        // window, and one widget may take longer than its share (a scroll area lays out
        // its page when told).
        if (m_restyle.step(sliceMs / 2))
            return;
        break;
    case Stage::uncovering:
        // A band of one window a turn; what the fade left to restyle (out of view or
        // hidden) waits: what shows goes first.
        while (!m_covers.isEmpty()) {
            ThemeCover *cover = coverOf(m_covers.first());
            if (cover && !cover->uncoverBand(sliceMs))
                break;
            delete cover;
            m_covers.removeFirst();
        }
        if (!m_covers.isEmpty())
            break;
        if (m_restyle.isDone()) {
            end();
            return;
        }
        m_stage = Stage::finishing;
        break;
    case Stage::finishing:
        // Half a slice too: the windows show and paint again.
        if (m_restyle.step(sliceMs / 2)) {
            end();
            return;
        }
        break;
    }
    if (m_stage != Stage::idle)
        scheduleTurn();
}

void ThemeTransition::drawNewPictures(double sliceMs, const QElapsedTimer &clock)
{
    // What was scrolled into view meanwhile shows restyled in the picture; the restyled
    // widgets' new sizes settle before the window is drawn.
    m_restyle.restyleComeIntoView();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const auto &cover : std::as_const(m_covers)) {
        if (cover && !coverOf(cover)->renderSome(sliceMs, clock))
            return;
    }
    startFade();
}

void ThemeTransition::end()
{
    m_stage = Stage::idle;
    stopTurns();
    removeCovers();
    // The theme has landed.
    emit TaverinTheme::notifier()->changed();
}
