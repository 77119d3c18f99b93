#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>

class QWidget;

// Checks of what a page shows a person, for widget tests of any screen. Each returns one
// line per fault found under `root` (only visible widgets count); an empty list is a pass.
namespace VisualChecks {

// Labels whose text does not fit the label (cut off, too few lines for the wrapped text,
// or ending in an ellipsis), labels sticking out of a parent at the side, and buttons
// narrower than their caption.
QStringList clippedTexts(QWidget *root);

// Buttons whose caption holds a single "&", which Qt draws as an underlined mnemonic.
QStringList mnemonicCaptions(QWidget *root);

// Combo boxes that draw no drop-down arrow (their arrow area holds no mark).
QStringList combosWithoutChevron(QWidget *root);

// Floating notices (toasts, snack bars) of `window` that cover one of `keepClear`.
QStringList noticesCovering(QWidget *window, const QList<QWidget *> &keepClear);

// Floating notices of `window` that cover a button, tab or field of its front layer (the
// modal shown on top, else the whole window): what the person acts on stays uncovered.
QStringList noticesOverActions(QWidget *window);

// Floating notices of `window` that cover what the person reads in its front layer: the
// text or picture of a label (a field's label, a notice's words, an icon) or a row of an
// item view.
QStringList noticesOverReading(QWidget *window);

// Floating notices of `window` drawn under an open modal's scrim rather than above it, and
// notices still shown after the page they belong to went.
QStringList misplacedNotices(QWidget *window);

// Faults of the modals shown over `window`: a dialog shown as a window of its own instead of
// the shared modal (strayDialogs), a card whose lowest button (its main action) is not shown
// whole, and a card held below its height cap while its body scrolls.
QStringList modalFaults(QWidget *window);

// Shown top-level dialogs (a QDialog, or a window of the dialog or sheet type) other than
// the platform's file picker: each dialog of the application stands in the shared modal.
QStringList strayDialogs();
bool isStrayDialog(const QWidget *widget);
QString strayDialogFault(const QWidget *widget);

// Characters of visible texts (labels, captions, field texts and hints, combo items) that
// the bundled type family has no glyph for: they would be drawn by whatever font the
// machine has, or as empty boxes.
QStringList glyphsOutsideBundledFonts(QWidget *root);

// Push buttons with one line of text that stand taller than the theme's button height
// (a style sheet's vertical padding added to the theme's least height, or a layout that
// stretches the button). Every snapshot applies it (saveSnapshot).
QStringList oversizedButtons(QWidget *root);

// Empty text fields whose hint is wider than the room the field draws it in (between its
// icons, inside its padding): the hint is cut short with an ellipsis.
QStringList clippedHints(QWidget *root);

// Text fields whose hint is not drawn in the theme's hint colour.
QStringList hintsNotInHintColour(QWidget *root);

// The heights of the visible single-line fields (line edits not inside another field,
// combo boxes, and widgets marked with the "kvFieldBox" property), by object name.
QList<QPair<QString, int>> fieldHeights(QWidget *root);

// Visible labels and button captions that show a failure's internal text: an exception's
// type or prefix ("PostgrestException", "Exception: "; not the word alone), "Bad state", a database code or refusal ("XX000", "42501", "PGRST…",
// "permission denied"), the fields of a backend error (", code: ", ", details: ").
QStringList internalErrorTexts(QWidget *root);

// Texts a person should never read: keys in snake case ("on_hold", "weight_kg: 180"),
// ISO times ("2026-03-09T08:00:00Z") and class names with an action code ("ActivityItem
// (CREATE)"), in labels, captions, tab titles and combo items. A widget (or a parent) with
// the property "kvVerbatim" set shows codes on purpose (a file's column keys) and is left
// out.
QStringList rawTexts(QWidget *root);

// Amounts of money written without digit grouping: a currency code followed by four or
// more digits in a row ("KES 3400", "-USD 12500.00", "KES \u00A025000"), in labels,
// captions, tab titles, group titles, combo items and the texts of item views. Compact
// amounts ("KES 1000K", "KES 1.3M") are written short on purpose and pass, and so do the
// texts of widgets marked "kvVerbatim" (amounts shown as the backend sent them).
QStringList ungroupedAmounts(QWidget *root);

// Labels whose text colour is below the 4.5:1 contrast ratio against what is drawn behind
// them (3:1 for large text: 24 px, or 19 px bold). The text colour is the label's own
// palette, and any colour a rich text sets; the background is the colour seen most under
// the label in a picture of its window. Disabled labels and the word mark (marked
// "kvLogotype") are left out, and so are the few exact pairs of text and background colour
// that a screen's design names (this and lowContrastCaptions accept each as itself).
QStringList lowContrastTexts(QWidget *root);
// The same over the whole page: every scrolling view under `root` (but item views, whose rows
// are painted) is read a screenful at a time down its content, then put back where it stood,
// so what lies below the fold is read too. A page that shows a notice is read as it shows
// (scrolling would move the notice).
QStringList lowContrastTextsThroughout(QWidget *root);

// Enabled push buttons whose caption, as drawn, reads below 4.5:1 (3:1 for large text) on
// the fill inside the button: the fill is the colour seen most there, the caption the one
// that stands out most from it. A button whose centre lies outside its view (scrolled away
// in a sideways strip) is left out.
QStringList lowContrastCaptions(QWidget *root);

// Scroll bars that are shown with (almost) nothing to scroll: a range of at most 24 px,
// a few pixels of margin that the content could lose, a bar forced on, or a page's bar
// that scrolls only blank space under content that ends inside the view.
QStringList needlessScrollBars(QWidget *root);

// Tab titles partly hidden under their tab bar's own scroll buttons ("Disbursed (" beside
// the arrows): a line of tabs that does not fit shows whole titles (WholeTabStrip).
QStringList tabsUnderScrollButtons(QWidget *root);

// A window shown wider than `askedWidth`, the width it was given: the least width of its
// layout (a row that neither wraps nor shrinks) holds it out. The fault names the widgets
// that hold the width, from the window down to the one whose own least width does it.
QStringList windowWiderThanAsked(QWidget *window, int askedWidth);

// From the call on, every window remembers the width it was last given whole: the width it
// had when it was first shown after a resize, and every width a later resize left it at
// above its least width (a resize that ends at its least width, where a narrower width is
// pushed out to, keeps the width asked before). The test environment calls it once.
void recordAskedWidths();
// The width `window` was last given, as recorded; 0 when none was (a window sized by its
// own hint).
int askedWidth(const QWidget *window);

// Widgets whose own style sheet rounds their corners with a radius their box cannot hold:
// Qt drops radii that add up to more than the box's height or width and draws the corners
// square (a "pill" a pixel too short for its radius reads as a grey box).
QStringList squaredCorners(QWidget *root);

// All of the above that apply to any page: clipped texts, mnemonics, chevrons, glyphs and
// hint colours.
QStringList pageFaults(QWidget *root);
// The page's faults once it has had up to `deadlineMs` to come to rest: what still arrives
// (a picture, a reply, a deferred layout) gets its time; a fault that stays is returned.
QStringList settledPageFaults(QWidget *root, int deadlineMs = 5000);

// What a person should never read on a page: raw keys and ISO times, a failure's internal
// text, characters the bundled type has no glyph for, ungrouped amounts, text below its
// contrast ratio anywhere the page scrolls to, scroll bars with nothing to scroll, and
// titles under a tab bar's arrows, and rounded corners drawn square.
QStringList readingFaults(QWidget *root);

} // namespace VisualChecks
