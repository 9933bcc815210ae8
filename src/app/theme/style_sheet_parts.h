#pragma once

#include <array>

// The parts of the application style sheet that belong to one area of the studio, each
// in its own file under theme/sheets/, written like the common part (colours as @role,
// radii as $name) and joined after it.
namespace StyleSheetParts {
const char *workspace();      // The workspace screen: its body, notices and the enhancer welcome card.
const char *topbar();         // The top bar, the webcam dialog and the adapter dialog.
const char *feed();           // The feed: result bubbles, media frames, speech cards and the generating card.
const char *feedActions();    // The result bubble's action buttons and chip row.
const char *composer();       // The composer: its panel, rows by mode, selector menus and the enhancer panel.
const char *composerInputs(); // The composer's attachment cards and try-on slots.
const char *sidebar();        // The side panel: shell, rail, account card and history.
const char *sidebarPanels();  // The side panel's mode pages: image, video, enhancer and voice.
const char *templates();      // Template galleries, video previews and the settings dialog.
const char *cloud();          // The cloud GPU screens.
const char *account();        // Credits, public profile, personal library and publishing.

inline std::array<const char *, 11> all()
{
    return {workspace(), topbar(),        feed(),      feedActions(), composer(), composerInputs(),
            sidebar(),   sidebarPanels(), templates(), cloud(),       account()};
}
} // namespace StyleSheetParts
