// Renders one named screen of the studio to a PNG through Halvex's own start-up (scripts/screenshot).
//   halvex-screenshot NAME OUT.png [--light]
#include <QApplication>
#include <QTextStream>

#include "host/screenshot/private_home.h"
#include "host/screenshot/screen_tour.h"

int main(int argc, char *argv[])
{
    // The arguments are read before the application exists: the private home must be in
    // place before anything of the studio (or Qt) looks at the user's folders.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const bool light = args.removeAll(QStringLiteral("--light")) > 0;
    QTextStream err(stderr);
    if (args.value(0) == QLatin1String("--list") || args.size() != 2 || !ScreenTour::knows(args.value(0))) {
        // Asked for, the list is the answer and goes to standard output; after a wrong call
        // it goes with the usage to standard error.
        const bool asked = args.value(0) == QLatin1String("--list");
        QTextStream out(asked ? stdout : stderr);
        if (!asked)
            out << "usage: halvex-screenshot NAME OUT.png [--light]\nscreens:\n";
        for (const ScreenTour::Screen &screen : ScreenTour::screens())
            out << "  " << screen.name << "  " << screen.description << "\n";
        return asked ? 0 : 2;
    }

    PrivateHome home;
    if (!home.isValid()) {
        err << "could not make a private home folder\n";
        return 1;
    }
    QApplication application(argc, argv);
    ScreenTour::Visit visit;
    const QString failure = QCoro::waitFor(
        visit.open(args.value(0), light ? ScreenTour::Theme::light : ScreenTour::Theme::dark));
    if (!failure.isEmpty()) {
        err << "could not show " << args.value(0) << ": " << failure << "\n";
        return 1;
    }
    const QString out = args.value(1);
    if (!visit.capture().save(out)) {
        err << "could not write " << out << "\n";
        return 1;
    }
    return 0;
}
