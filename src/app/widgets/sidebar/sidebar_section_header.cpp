// The side panel's section header.
#include "widgets/sidebar/sidebar_section_header.h"

#include <QLabel>

#include "theme/typography.h"
#include "widgets/common/plain_label.h"

// Makes a section's caption, drawn in upper case with 0.6 pixels of extra space between letters,
// while the accessible name keeps the label as it was passed in.
QLabel *sidebarSectionHeader(const QString &label, QWidget *parent)
{
    QLabel *header = plainLabel(
        label.toUpper(), {.objectName = QStringLiteral("sidebarSectionHeader"), .wrap = false, .parent = parent});
    QFont font = Typography::font(TextRole::noteBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    header->setFont(font);
    header->setAccessibleName(label);
    return header;
}
