// Reads the application style sheet's selectors and matches them against a widget.
#include "theme/sheet_rules.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <tuple>

#include "theme/app_style_sheet.h"

namespace SheetRules {
namespace {

// One compound selector: `QPushButton#name[role="chip"]:focus`, or a part of one.
struct Compound
{
    QString type; // empty or "*": any widget
    QString id;
    QList<std::pair<QByteArray, std::optional<QString>>> properties; // name, value (none: only set)
    QStringList states;
    // Set by any ::part. The part's name is dropped, as radius() and frames() only need to know
    // that the rule is not about the whole widget.
    bool subControl = false;
};

struct Rule
{
    QList<Compound> compounds; // ancestors first, the widget itself last
    // Object names, then properties plus states, then types, compared in that order: (1, 0, 2)
    // beats (0, 4, 2).
    std::tuple<int, int, int> specificity;
    int order = 0;
    // Unset is not the same as 0: radius() passes over a rule without a radius, while 0 is an
    // answer.
    std::optional<int> radius;
    bool frames = false;
};

// Eats the text piece by piece from the left. QPushButton#name[role="chip"]:focus gives the type,
// the id, the pair role/chip and the state focus; a negated state keeps its exclamation mark. Text
// that fits no piece gives nullopt, and rules() then drops that selector.
std::optional<Compound> parseCompound(const QString &text)
{
    static const QRegularExpression piece(QStringLiteral(
        R"re((?:([A-Za-z_*][A-Za-z0-9_]*)|#([A-Za-z0-9_-]+)|\[([A-Za-z0-9_-]+)(?:="?([^"\]]*)"?)?\]|::([A-Za-z-]+)|:(!?[A-Za-z-]+)))re"));
    Compound compound;
    qsizetype at = 0;
    while (at < text.size()) {
        // Anchored at the offset, so an unknown character fails the parse instead of being
        // skipped.
        const auto match = piece.match(text, at, QRegularExpression::NormalMatch,
                                       QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch() || match.capturedLength() == 0)
            return std::nullopt;
        if (match.hasCaptured(1))
            compound.type = match.captured(1);
        else if (match.hasCaptured(2))
            compound.id = match.captured(2);
        else if (match.hasCaptured(3))
            compound.properties.append({match.captured(3).toLatin1(), match.hasCaptured(4)
                                                                          ? std::optional<QString>(match.captured(4))
                                                                          : std::nullopt});
        else if (match.hasCaptured(5))
            compound.subControl = true;
        else
            compound.states << match.captured(6);
        at = match.capturedEnd();
    }
    return compound;
}

// Reads the first border-radius only. The name must follow the start or a semicolon, so the end of
// a longer property name does not match.
std::optional<int> radiusOf(const QString &declarations)
{
    static const QRegularExpression declared(QStringLiteral(R"((?:^|;)\s*border-radius:\s*(?:\$([A-Za-z]+)|(\d+)px))"));
    const auto match = declared.match(declarations);
    if (!match.hasMatch())
        return std::nullopt;
    if (match.hasCaptured(2))
        return match.captured(2).toInt();
    return AppStyleSheet::shapeRadius(match.captured(1));
}

// Whether the declarations paint a fill or a border.
bool framesIn(const QString &declarations)
{
    // The colon must follow directly, so border-color and border-radius do not count as a border.
    // With "background: transparent; border: 1px solid @cardBorder" the first value fails and the
    // second returns true.
    static const QRegularExpression declared(QStringLiteral(R"((?:^|;)\s*(background(?:-color)?|border):\s*([^;]+))"));
    for (auto it = declared.globalMatch(declarations); it.hasNext();) {
        const auto match = it.next();
        const QString value = match.captured(2).trimmed();
        if (match.captured(1) == QLatin1String("border") ? !value.startsWith(QLatin1String("none"))
                                                         : !value.startsWith(QLatin1String("transparent")))
            return true;
    }
    return false;
}

// Parsed once, at the first call, and constant afterwards, so radius() can hold pointers into the
// list. The rules stay in sheet order, which radius() relies on to settle ties.
const QList<Rule> &rules()
{
    static const QList<Rule> parsed = [] {
        QList<Rule> out;
        QString sheet = AppStyleSheet::source();
        static const QRegularExpression comment(QStringLiteral(R"(/\*.*?\*/)"),
                                                QRegularExpression::DotMatchesEverythingOption);
        // Must come before the splitting: a comma or brace inside a comment would otherwise be
        // taken for sheet syntax. Comments may span lines.
        sheet.remove(comment);
        int order = 0;
        // Each piece is "selectors { declarations"; what follows the last closing brace has no
        // opening one and is skipped.
        for (const QString &block : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
            const qsizetype open = block.indexOf(QLatin1Char('{'));
            if (open < 0)
                continue;
            const std::optional<int> radius = radiusOf(block.mid(open + 1));
            const bool frames = framesIn(block.mid(open + 1));
            for (const QString &selector : block.left(open).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                Rule rule;
                rule.order = order++;
                rule.radius = radius;
                rule.frames = frames;
                QString spaced = selector;
                // A child selector is read as a descendant one: for A > B, A may be any ancestor.
                spaced.replace(QLatin1Char('>'), QLatin1Char(' '));
                bool valid = true;
                int ids = 0, attributes = 0, types = 0;
                static const QRegularExpression space(QStringLiteral("\\s+"));
                // White space separates the compounds, so a property value in a selector must not
                // contain any, nor a comma.
                for (const QString &part : spaced.split(space, Qt::SkipEmptyParts)) {
                    std::optional<Compound> compound = parseCompound(part);
                    if (!compound) {
                        valid = false;
                        break;
                    }
                    ids += compound->id.isEmpty() ? 0 : 1;
                    attributes += int(compound->properties.size() + compound->states.size());
                    types += compound->type.isEmpty() || compound->type == QLatin1String("*") ? 0 : 1;
                    rule.compounds.append(*compound);
                }
                // QFrame#BarrierCard QLabel[role="error-box"] counts as (1, 1, 2). Sub-controls
                // and "*" add nothing.
                rule.specificity = {ids, attributes, types};
                if (valid && !rule.compounds.isEmpty())
                    out.append(rule);
            }
        }
        return out;
    }();
    return parsed;
}

// Tests type, object name and properties only. States and sub-controls are left to the callers,
// which filter on them before they ask.
bool matches(const Compound &compound, const QWidget *widget)
{
    // inherits() follows the base classes, so a QLabel rule also matches classes derived from
    // QLabel.
    if (!compound.type.isEmpty() && compound.type != QLatin1String("*")
        && !widget->inherits(compound.type.toLatin1().constData()))
        return false;
    if (!compound.id.isEmpty() && widget->objectName() != compound.id)
        return false;
    for (const auto &[name, value] : compound.properties) {
        const QVariant property = widget->property(name.constData());
        // Without a value, as in [role], it is enough that the property is set. Values compare as
        // text, so a bool true matches "true".
        if (!property.isValid() || (value && property.toString() != *value))
            return false;
    }
    return true;
}

// The rule matches `widget` itself (its last compound) and, for each earlier compound,
// one of the widget's ancestors in turn.
bool matches(const Rule &rule, const QWidget *widget)
{
    if (!matches(rule.compounds.last(), widget))
        return false;
    const QWidget *up = widget->parentWidget();
    // Taking the nearest match each time is enough, since it leaves the most ancestors for the
    // compounds still to place. A single compound starts the index at -1 and skips the loop.
    for (qsizetype index = rule.compounds.size() - 2; index >= 0; --index) {
        while (up && !matches(rule.compounds.at(index), up))
            up = up->parentWidget();
        if (!up)
            return false;
        // Steps past the match, so one ancestor cannot stand for two compounds.
        up = up->parentWidget();
    }
    return true;
}

} // namespace

bool stylesFocus(const QWidget *widget)
{
    if (!widget)
        return false;
    // States that do not count as a further condition: :horizontal:focus still passes,
    // :hover:focus does not.
    static const QStringList alwaysTrue{QStringLiteral("focus"), QStringLiteral("horizontal"),
                                        QStringLiteral("vertical"), QStringLiteral("enabled")};
    for (const Rule &rule : rules()) {
        const QStringList &states = rule.compounds.last().states;
        if (!states.contains(QLatin1String("focus")))
            continue;
        bool onlyFocus = true;
        for (const QString &state : states)
            onlyFocus = onlyFocus && alwaysTrue.contains(state);
        if (onlyFocus && matches(rule, widget))
            return true;
    }
    return false;
}

std::optional<int> radius(const QWidget *widget)
{
    if (!widget)
        return std::nullopt;
    const Rule *best = nullptr;
    for (const Rule &rule : rules()) {
        // A more specific rule without a radius is skipped, so a variant that only recolours a
        // widget leaves the radius of its base rule in force. A sub-control's corners are not the
        // widget's own.
        if (!rule.radius || !rule.compounds.last().states.isEmpty() || rule.compounds.last().subControl)
            continue;
        if (!matches(rule, widget))
            continue;
        // With equal specificity the later rule wins, as in Qt's cascade.
        if (!best || rule.specificity >= best->specificity)
            best = &rule;
    }
    return best ? best->radius : std::nullopt;
}

bool frames(const QWidget *widget)
{
    if (!widget)
        return false;
    // One matching rule is enough; specificity is not weighed here.
    for (const Rule &rule : rules()) {
        if (rule.frames && rule.compounds.last().states.isEmpty() && !rule.compounds.last().subControl
            && matches(rule, widget))
            return true;
    }
    return false;
}

} // namespace SheetRules
