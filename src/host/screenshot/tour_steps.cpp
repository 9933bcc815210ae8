// The small steps a screen tour visit is made of: waiting, pressing, typing, finding.
#include "host/screenshot/tour_steps.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

#include <QCoro/QCoroTimer>

#include "host/screenshot/standin_run.h"
#include "screens/home/home_screen.h"
#include "services/net/http_call.h"
#include "services/net/vendor_origin.h"
#include "widgets/composer/selector_menu.h"
#include "widgets/composer/selector_menu_popup.h"
#include "widgets/feed/generation_bubble.h"
#include "widgets/feed/generation_feed.h"

namespace ScreenTour {

using namespace std::chrono_literals;

// Polls every 10 ms, suspending between checks. The condition is tested before the clock, so one
// that already holds gives true without a suspension, even with a limit of 0. It is taken by
// reference and must outlive the awaited task.
QCoro::Task<bool> until(const Condition &ready, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        // On expiry the condition is asked once more, so one that came true just after the loop's
        // test still counts.
        if (clock.elapsed() > limit.count())
            co_return ready();
        co_await QCoro::sleepFor(10ms);
    }
    co_return true;
}

// Looks only at the first child found with that name: if that one is hidden, the press is refused
// even when a later namesake is visible. pressWhenShown() passes over hidden ones.
QString press(QWidget *screen, const QString &objectName)
{
    auto *button = screen ? screen->findChild<QAbstractButton *>(objectName) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled())
        return QStringLiteral("no \"%1\" to press on the screen shown").arg(objectName);
    button->click();
    return {};
}

QString click(QAbstractButton *button, const QString &what)
{
    if (!button || !button->isVisible() || !button->isEnabled())
        return QStringLiteral("no %1 to press on the screen shown").arg(what);
    button->click();
    return {};
}

// The texts are taken by value because the coroutine still needs them after it suspends, when a
// caller's temporaries may be gone.
QCoro::Task<QString> pressWhenShown(QString objectName, QString what, std::chrono::milliseconds limit)
{
    const Condition pressable = [objectName] {
        auto *button = shownNamed<QAbstractButton>(objectName);
        return button && button->isEnabled();
    };
    if (!co_await until(pressable, limit))
        co_return QStringLiteral("no %1 came to press").arg(what);
    // Looked up afresh instead of keeping a pointer from the condition; click() checks it again,
    // and a null button becomes its error text.
    co_return click(shownNamed<QAbstractButton>(objectName), what);
}

void typeInto(QWidget *field, const QString &text)
{
    field->setFocus(Qt::OtherFocusReason);
    // The whole text travels in a single key press with no real key code, so the field gets it in
    // one event. The field must not be null.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
}

void pressKey(QWidget *widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

SelectorMenu *composerMenu(QWidget *composer, const QString &value)
{
    if (!composer)
        return nullptr;
    for (SelectorMenu *menu : composer->findChildren<SelectorMenu *>()) {
        if (!menu->isVisible())
            continue;
        // With an empty value the options are not looked at: the first visible menu that shows a
        // download status is taken. Otherwise an option's value must match exactly.
        if (value.isEmpty() ? menu->showDownloadStatus()
                            : std::any_of(menu->options().cbegin(), menu->options().cend(),
                                          [&value](const MenuOption &option) { return option.value == value; }))
            return menu;
    }
    return nullptr;
}

QString chooseEntry(SelectorMenu *menu, const QString &value)
{
    SelectorMenuEntry *entry = nullptr;
    if (menu && menu->popup()) {
        // There is no early exit, so among entries with equal values the last one is clicked.
        for (SelectorMenuEntry *candidate : menu->popup()->entries()) {
            if (candidate->data().option.value == value)
                entry = candidate;
        }
    }
    // With no menu, no open popup or no matching entry this is still null, and click() turns it
    // into the error text.
    return click(entry, QStringLiteral("\"%1\" entry").arg(value));
}

GenerationBubble *bubbleFor(HomeScreen *home, const QString &prompt)
{
    GenerationFeed *feed = home ? home->feed() : nullptr;
    if (!feed)
        return nullptr;
    // A bubble may have no item yet, hence the check. If two share a prompt, the first in the
    // feed's list is returned.
    for (GenerationBubble *bubble : feed->builtBubbles()) {
        if (bubble->item() && bubble->item()->prompt == prompt)
            return bubble;
    }
    return nullptr;
}

StandinRun *standins()
{
    static StandinRun *run = nullptr;
    if (!run) {
        run = new StandinRun;
        run->extraArguments = {QStringLiteral("--provisioning-step-ms"), QStringLiteral("400")};
        // Runs while the application object is being destroyed, so the process is stopped and the
        // settings restored then, not at static destruction. The lambda can be a plain function
        // pointer because the static needs no capture.
        qAddPostRoutine([] {
            delete run;
            run = nullptr;
        });
    }
    return run;
}

QString vendorStandinUrl(const QString &route)
{
    return standins()->vendorOrigin() + QLatin1String(VendorOrigin::apiPath) + route;
}

QCoro::Task<bool> postToStandin(QString url, QByteArray body)
{
    // Lives in the coroutine's frame, so it outlasts the awaited request.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const HttpReply reply = co_await httpPostJson(&network, request, body, 5s);
    // For example, 204 counts as success, while 302 and 404 do not.
    co_return reply.status >= 200 && reply.status < 300;
}

} // namespace ScreenTour
