#pragma once

#include <array>

// The parts of the application style sheet that belong to one area of the studio, each
// in its own file under theme/sheets/, written like the common part (colours as @role,
// radii as $name) and joined after it.
namespace StyleSheetParts {
const char *workspace();   // The workspace: composer, feed and top bar.
const char *sidebar();   // The side panel.
const char *templates();   // Template galleries, video previews and the settings dialog.
const char *cloud();   // The cloud GPU screens.
const char *account();   // Credits, public profile, personal library and publishing.

inline std::array<const char *, 5> all()
{
    return {workspace(), sidebar(), templates(), cloud(), account()};
}
} // namespace StyleSheetParts
