/*
 * Defines one set of fixed colours in two forms, as QRgb numbers in Palette and as "#RRGGBB" text
 * in Css. Each Css constant is built from the Palette constant of the same name through CssColour,
 * so a colour's value is written once and its text follows from it at compile time. withAlpha
 * makes a variant of a number with another opacity, while the text form carries no opacity at all.
 * sheet, which is only declared here, serves style sheets that name colours inside their text. The
 * constants never change and need no set-up, so they can be used in other static initialisers.
 */
#pragma once

#include <QtGui/QRgb>

// A forward declaration is enough because sheet only names QString in its signature. Code that
// calls sheet has to include QString itself, since passing and returning one needs the complete
// type.
class QString;

// The colour scale the screens draw from, by hue and lightness (50 the lightest, 900 the
// darkest), with the few colours of the style that stand outside it (the coffee browns, the
// warm golds, the near-black grounds). A screen names a colour from here or from the
// semantic tokens of AppTheme::Color, never by its number.
namespace AppTheme::Palette {

// Each value in this namespace is written 0xAARRGGBB with FF as the top byte, so it is fully
// opaque. Leaving that byte out, as in 0xF8FAFC, would still compile but would give alpha 0, which
// is clear wherever the alpha is honoured. inline lets many sources include this header while each
// constant stays a single object.
inline constexpr QRgb slate50 = 0xFFF8FAFC;
inline constexpr QRgb slate100 = 0xFFF1F5F9;
inline constexpr QRgb slate200 = 0xFFE2E8F0;
inline constexpr QRgb slate300 = 0xFFCBD5E1;
inline constexpr QRgb slate400 = 0xFF94A3B8;
inline constexpr QRgb slate500 = 0xFF64748B;
inline constexpr QRgb slate600 = 0xFF475569;
inline constexpr QRgb slate700 = 0xFF334155;
inline constexpr QRgb slate800 = 0xFF1E293B;
inline constexpr QRgb slate900 = 0xFF0F172A;

// A second neutral scale, nearer to an even grey than slate: step 500 is 6B7280 here and 64748B
// there, so blue exceeds red by 21 instead of 39. Swapping one scale for the other step by step
// changes the tint.
inline constexpr QRgb gray50 = 0xFFF9FAFB;
inline constexpr QRgb gray100 = 0xFFF3F4F6;
inline constexpr QRgb gray200 = 0xFFE5E7EB;
inline constexpr QRgb gray300 = 0xFFD1D5DB;
inline constexpr QRgb gray400 = 0xFF9CA3AF;
inline constexpr QRgb gray500 = 0xFF6B7280;
inline constexpr QRgb gray600 = 0xFF4B5563;
inline constexpr QRgb gray700 = 0xFF374151;
inline constexpr QRgb gray800 = 0xFF1F2937;
inline constexpr QRgb gray900 = 0xFF111827;

// Separate from the crimson entries further down: red600 is DC2626 and crimson600 is E53935, so
// the same step number in two families does not mean the same colour.
inline constexpr QRgb red50 = 0xFFFEF2F2;
inline constexpr QRgb red100 = 0xFFFEE2E2;
inline constexpr QRgb red200 = 0xFFFECACA;
inline constexpr QRgb red300 = 0xFFFCA5A5;
inline constexpr QRgb red400 = 0xFFF87171;
inline constexpr QRgb red500 = 0xFFEF4444;
inline constexpr QRgb red600 = 0xFFDC2626;
inline constexpr QRgb red700 = 0xFFB91C1C;
inline constexpr QRgb red800 = 0xFF991B1B;
inline constexpr QRgb red900 = 0xFF7F1D1D;

inline constexpr QRgb orange50 = 0xFFFFF7ED;
inline constexpr QRgb orange100 = 0xFFFFEDD5;
inline constexpr QRgb orange200 = 0xFFFED7AA;
inline constexpr QRgb orange300 = 0xFFFDBA74;
inline constexpr QRgb orange400 = 0xFFFB923C;
inline constexpr QRgb orange500 = 0xFFF97316;
inline constexpr QRgb orange600 = 0xFFEA580C;
inline constexpr QRgb orange700 = 0xFFC2410C;
inline constexpr QRgb orange800 = 0xFF9A3412;
inline constexpr QRgb orange900 = 0xFF7C2D12;

// Amber lies between orange and yellow. At step 500 the green byte goes from 73 in orange to 9E
// here and B3 in yellow.
inline constexpr QRgb amber50 = 0xFFFFFBEB;
inline constexpr QRgb amber100 = 0xFFFEF3C7;
inline constexpr QRgb amber200 = 0xFFFDE68A;
inline constexpr QRgb amber300 = 0xFFFCD34D;
inline constexpr QRgb amber400 = 0xFFFBBF24;
inline constexpr QRgb amber500 = 0xFFF59E0B;
inline constexpr QRgb amber600 = 0xFFD97706;
inline constexpr QRgb amber700 = 0xFFB45309;
inline constexpr QRgb amber800 = 0xFF92400E;
inline constexpr QRgb amber900 = 0xFF78350F;

inline constexpr QRgb yellow50 = 0xFFFEFCE8;
inline constexpr QRgb yellow100 = 0xFFFEF9C3;
inline constexpr QRgb yellow200 = 0xFFFEF08A;
inline constexpr QRgb yellow300 = 0xFFFDE047;
inline constexpr QRgb yellow400 = 0xFFFACC15;
inline constexpr QRgb yellow500 = 0xFFEAB308;
inline constexpr QRgb yellow600 = 0xFFCA8A04;
inline constexpr QRgb yellow700 = 0xFFA16207;
inline constexpr QRgb yellow800 = 0xFF854D0E;
inline constexpr QRgb yellow900 = 0xFF713F12;

// Green and emerald are easily confused by name, but emerald leans towards blue: step 600 is
// 16A34A here and 059669 there.
inline constexpr QRgb green50 = 0xFFF0FDF4;
inline constexpr QRgb green100 = 0xFFDCFCE7;
inline constexpr QRgb green200 = 0xFFBBF7D0;
inline constexpr QRgb green300 = 0xFF86EFAC;
inline constexpr QRgb green400 = 0xFF4ADE80;
inline constexpr QRgb green500 = 0xFF22C55E;
inline constexpr QRgb green600 = 0xFF16A34A;
inline constexpr QRgb green700 = 0xFF15803D;
inline constexpr QRgb green800 = 0xFF166534;
inline constexpr QRgb green900 = 0xFF14532D;

inline constexpr QRgb emerald50 = 0xFFECFDF5;
inline constexpr QRgb emerald100 = 0xFFD1FAE5;
inline constexpr QRgb emerald200 = 0xFFA7F3D0;
inline constexpr QRgb emerald300 = 0xFF6EE7B7;
inline constexpr QRgb emerald400 = 0xFF34D399;
inline constexpr QRgb emerald500 = 0xFF10B981;
inline constexpr QRgb emerald600 = 0xFF059669;
inline constexpr QRgb emerald700 = 0xFF047857;
inline constexpr QRgb emerald800 = 0xFF065F46;
inline constexpr QRgb emerald900 = 0xFF064E3B;

// In teal the green and blue bytes stay close together, B8 and A6 at step 500, where emerald500
// has B9 and 81.
inline constexpr QRgb teal50 = 0xFFF0FDFA;
inline constexpr QRgb teal100 = 0xFFCCFBF1;
inline constexpr QRgb teal200 = 0xFF99F6E4;
inline constexpr QRgb teal300 = 0xFF5EEAD4;
inline constexpr QRgb teal400 = 0xFF2DD4BF;
inline constexpr QRgb teal500 = 0xFF14B8A6;
inline constexpr QRgb teal600 = 0xFF0D9488;
inline constexpr QRgb teal700 = 0xFF0F766E;
inline constexpr QRgb teal800 = 0xFF115E59;
inline constexpr QRgb teal900 = 0xFF134E4A;

// The steps are ordered by overall lightness, not by each channel: red falls to 02 at sky600 and
// climbs back to 0C at sky900, while green and blue keep falling.
inline constexpr QRgb sky50 = 0xFFF0F9FF;
inline constexpr QRgb sky100 = 0xFFE0F2FE;
inline constexpr QRgb sky200 = 0xFFBAE6FD;
inline constexpr QRgb sky300 = 0xFF7DD3FC;
inline constexpr QRgb sky400 = 0xFF38BDF8;
inline constexpr QRgb sky500 = 0xFF0EA5E9;
inline constexpr QRgb sky600 = 0xFF0284C7;
inline constexpr QRgb sky700 = 0xFF0369A1;
inline constexpr QRgb sky800 = 0xFF075985;
inline constexpr QRgb sky900 = 0xFF0C4A6E;

inline constexpr QRgb blue50 = 0xFFEFF6FF;
inline constexpr QRgb blue100 = 0xFFDBEAFE;
inline constexpr QRgb blue200 = 0xFFBFDBFE;
inline constexpr QRgb blue300 = 0xFF93C5FD;
inline constexpr QRgb blue400 = 0xFF60A5FA;
inline constexpr QRgb blue500 = 0xFF3B82F6;
inline constexpr QRgb blue600 = 0xFF2563EB;
inline constexpr QRgb blue700 = 0xFF1D4ED8;
inline constexpr QRgb blue800 = 0xFF1E40AF;
inline constexpr QRgb blue900 = 0xFF1E3A8A;

// The lightest steps of neighbouring hues nearly meet: indigo50 is EEF2FF, blue50 is EFF6FF and
// violet50 is F5F3FF. They are still distinct values, so a comparison between them fails.
inline constexpr QRgb indigo50 = 0xFFEEF2FF;
inline constexpr QRgb indigo100 = 0xFFE0E7FF;
inline constexpr QRgb indigo200 = 0xFFC7D2FE;
inline constexpr QRgb indigo300 = 0xFFA5B4FC;
inline constexpr QRgb indigo400 = 0xFF818CF8;
inline constexpr QRgb indigo500 = 0xFF6366F1;
inline constexpr QRgb indigo600 = 0xFF4F46E5;
inline constexpr QRgb indigo700 = 0xFF4338CA;
inline constexpr QRgb indigo800 = 0xFF3730A3;
inline constexpr QRgb indigo900 = 0xFF312E81;

inline constexpr QRgb violet50 = 0xFFF5F3FF;
inline constexpr QRgb violet100 = 0xFFEDE9FE;
inline constexpr QRgb violet200 = 0xFFDDD6FE;
inline constexpr QRgb violet300 = 0xFFC4B5FD;
inline constexpr QRgb violet400 = 0xFFA78BFA;
inline constexpr QRgb violet500 = 0xFF8B5CF6;
inline constexpr QRgb violet600 = 0xFF7C3AED;
inline constexpr QRgb violet700 = 0xFF6D28D9;
inline constexpr QRgb violet800 = 0xFF5B21B6;
inline constexpr QRgb violet900 = 0xFF4C1D95;

// Purple carries more red than violet at the same step, A855F7 against 8B5CF6 at 500.
inline constexpr QRgb purple50 = 0xFFFAF5FF;
inline constexpr QRgb purple100 = 0xFFF3E8FF;
inline constexpr QRgb purple200 = 0xFFE9D5FF;
inline constexpr QRgb purple300 = 0xFFD8B4FE;
inline constexpr QRgb purple400 = 0xFFC084FC;
inline constexpr QRgb purple500 = 0xFFA855F7;
inline constexpr QRgb purple600 = 0xFF9333EA;
inline constexpr QRgb purple700 = 0xFF7E22CE;
inline constexpr QRgb purple800 = 0xFF6B21A8;
inline constexpr QRgb purple900 = 0xFF581C87;

inline constexpr QRgb white = 0xFFFFFFFF;
// Black needs its FF byte as much as the others do: a plain 0 would be black with alpha 0, which
// is fully clear.
inline constexpr QRgb black = 0xFF000000;
// Coffee has steps 50, 400, 500, 600 and 800 only. The families from here on are not full scales,
// and naming a step that is not defined, such as coffee700, is a compile error, not a nearest
// match.
inline constexpr QRgb coffee50 = 0xFFF5EBE0;
inline constexpr QRgb coffee400 = 0xFFA67B5B;
inline constexpr QRgb coffee500 = 0xFF8B5A2B;
inline constexpr QRgb coffee600 = 0xFF7A5230;
inline constexpr QRgb coffee800 = 0xFF5C4033;
inline constexpr QRgb peach100 = 0xFFFDE7D9;
inline constexpr QRgb cream50 = 0xFFFFF7E6;
// The goldenrod steps all keep red at FF. They deepen by lowering green from F8 to 6F and blue
// from E1 to 00.
inline constexpr QRgb goldenrod50 = 0xFFFFF8E1;
inline constexpr QRgb goldenrod200 = 0xFFFFE082;
inline constexpr QRgb goldenrod300 = 0xFFFFD54F;
inline constexpr QRgb goldenrod700 = 0xFFFFA000;
inline constexpr QRgb goldenrod900 = 0xFFFF6F00;
inline constexpr QRgb mint50 = 0xFFE0F2F1;
inline constexpr QRgb leaf50 = 0xFFE6F4EA;
// Spelled with an "e" and unrelated to gray600: this one is 757575, with three equal channels,
// while gray600 is the darker and bluer 4B5563. A one-letter slip compiles and gives the other
// colour.
inline constexpr QRgb grey600 = 0xFF757575;
// The stone pair are warm neutrals, with red highest and blue lowest (E7, E5, DF), the reverse of
// slate, where blue is highest.
inline constexpr QRgb stone200 = 0xFFE7E5DF;
inline constexpr QRgb stone300 = 0xFFD4D1CA;
inline constexpr QRgb mist50 = 0xFFEEF4FF;
inline constexpr QRgb mist100 = 0xFFE8EEF3;
inline constexpr QRgb mist150 = 0xFFEEF2F6;
// In these dark grounds, from night800 to ink950, blue is the highest channel. The last three
// share the red byte 0B and differ in green and blue, from 0F and 14 in ink950 up to 1F and 3A in
// navy900.
inline constexpr QRgb night800 = 0xFF111C2E;
inline constexpr QRgb night900 = 0xFF0B1220;
inline constexpr QRgb navy900 = 0xFF0B1F3A;
inline constexpr QRgb ink950 = 0xFF0B0F14;
// Extends the slate scale at its light end: FAFCFD is slightly lighter than slate50, F8FAFC, in
// all three channels.
inline constexpr QRgb slate25 = 0xFFFAFCFD;
inline constexpr QRgb crimson100 = 0xFFFFCDD2;
inline constexpr QRgb crimson600 = 0xFFE53935;
inline constexpr QRgb crimson800 = 0xFFC62828;
// The forest steps are dark greens with green as the highest channel, and 950 goes one step darker
// than the 900 at which the full scales end.
inline constexpr QRgb forest800 = 0xFF1E3D2B;
inline constexpr QRgb forest900 = 0xFF13281C;
inline constexpr QRgb forest950 = 0xFF091710;
// Only one unit of red away from green700 (16803D against 15803D), yet a constant of its own, so a
// search or an equality test for one does not find the other.
inline constexpr QRgb fern700 = 0xFF16803D;
// Shares its red byte F5 with amber500 and its green byte B3 with yellow500, but equals neither.
inline constexpr QRgb saffron500 = 0xFFF5B301;
inline constexpr QRgb linen50 = 0xFFFDF8F3;

} // namespace AppTheme::Palette

namespace AppTheme {

// `colour` with the opacity `alpha` (0 clear, 255 solid).
constexpr QRgb withAlpha(QRgb colour, int alpha)
{
    // The mask clears the old alpha, so the new opacity replaces it and is not multiplied with it;
    // red, green and blue stay as they were. withAlpha(Palette::black, 128) gives 0x80000000. Only
    // the low eight bits of alpha are kept, so values outside 0 to 255 wrap instead of being
    // clamped: 256 becomes 0 (clear) and -1 becomes 255 (solid). The cast to QRgb comes before the
    // shift so that the move into the top byte is done on an unsigned number.
    return (colour & RGB_MASK) | (QRgb(alpha & 0xFF) << 24);
}

// A palette colour as the text a style sheet or a rich-text span writes for it ("#15803D"),
// made when the program is compiled, for the places that take a colour as plain text.
struct CssColour
{
    // Seven characters and a terminator. The constructor writes positions 0 to 6 only, so the zero
    // that ends the string at position 7 comes from this initialiser; without it the text could
    // not be read as a C string.
    char text[8] = {};
    // explicit matters because QRgb is a plain unsigned integer: without it, any number could
    // silently become a colour where a CssColour is expected. The alpha byte is not read, so a
    // colour and its withAlpha variant give the same text.
    constexpr explicit CssColour(QRgb colour)
    {
        // Upper-case digits, so text compared with these constants has to use upper case too.
        constexpr char digits[] = "0123456789ABCDEF";
        text[0] = '#';
        // Takes the six hex digits from the left, with shifts of 20, 16, 12, 8, 4 and 0. For
        // green700, 0xFF15803D, the first shift leaves 0xFF1, and the mask drops the alpha digits
        // to give '1'; the next steps give 5, 8, 0, 3 and D. Starting at 20 is what skips the
        // alpha byte above it.
        for (int i = 0; i < 6; ++i)
            text[1 + i] = digits[(colour >> (20 - 4 * i)) & 0xF];
    }
    // Lets a constant be passed directly where a C string is taken. The pointer leads into this
    // object, so it must not outlive it: the Css constants last for the whole program, but a
    // temporary CssColour is gone at the end of its expression. Comparing two CssColour values
    // with == goes through this conversion and compares addresses, not characters.
    constexpr operator const char *() const { return text; }
};

namespace Css {
// The names repeat those of Palette, so the namespace decides the form: Palette::slate50 is a
// number and Css::slate50 is the text "#F8FAFC". The Palette:: prefix in each initialiser is
// required, because a bare slate50 there would refer to the constant being defined.
inline constexpr CssColour slate50{Palette::slate50};
inline constexpr CssColour slate100{Palette::slate100};
inline constexpr CssColour slate200{Palette::slate200};
inline constexpr CssColour slate300{Palette::slate300};
inline constexpr CssColour slate400{Palette::slate400};
inline constexpr CssColour slate500{Palette::slate500};
inline constexpr CssColour slate600{Palette::slate600};
inline constexpr CssColour slate700{Palette::slate700};
inline constexpr CssColour slate800{Palette::slate800};
inline constexpr CssColour slate900{Palette::slate900};
inline constexpr CssColour gray50{Palette::gray50};
inline constexpr CssColour gray100{Palette::gray100};
inline constexpr CssColour gray200{Palette::gray200};
inline constexpr CssColour gray300{Palette::gray300};
inline constexpr CssColour gray400{Palette::gray400};
inline constexpr CssColour gray500{Palette::gray500};
inline constexpr CssColour gray600{Palette::gray600};
inline constexpr CssColour gray700{Palette::gray700};
inline constexpr CssColour gray800{Palette::gray800};
inline constexpr CssColour gray900{Palette::gray900};
inline constexpr CssColour red50{Palette::red50};
inline constexpr CssColour red100{Palette::red100};
inline constexpr CssColour red200{Palette::red200};
inline constexpr CssColour red300{Palette::red300};
inline constexpr CssColour red400{Palette::red400};
inline constexpr CssColour red500{Palette::red500};
inline constexpr CssColour red600{Palette::red600};
inline constexpr CssColour red700{Palette::red700};
inline constexpr CssColour red800{Palette::red800};
inline constexpr CssColour red900{Palette::red900};
inline constexpr CssColour orange50{Palette::orange50};
inline constexpr CssColour orange100{Palette::orange100};
inline constexpr CssColour orange200{Palette::orange200};
inline constexpr CssColour orange300{Palette::orange300};
inline constexpr CssColour orange400{Palette::orange400};
inline constexpr CssColour orange500{Palette::orange500};
inline constexpr CssColour orange600{Palette::orange600};
inline constexpr CssColour orange700{Palette::orange700};
inline constexpr CssColour orange800{Palette::orange800};
inline constexpr CssColour orange900{Palette::orange900};
inline constexpr CssColour amber50{Palette::amber50};
inline constexpr CssColour amber100{Palette::amber100};
inline constexpr CssColour amber200{Palette::amber200};
inline constexpr CssColour amber300{Palette::amber300};
inline constexpr CssColour amber400{Palette::amber400};
inline constexpr CssColour amber500{Palette::amber500};
inline constexpr CssColour amber600{Palette::amber600};
inline constexpr CssColour amber700{Palette::amber700};
inline constexpr CssColour amber800{Palette::amber800};
inline constexpr CssColour amber900{Palette::amber900};
inline constexpr CssColour yellow50{Palette::yellow50};
inline constexpr CssColour yellow100{Palette::yellow100};
inline constexpr CssColour yellow200{Palette::yellow200};
inline constexpr CssColour yellow300{Palette::yellow300};
inline constexpr CssColour yellow400{Palette::yellow400};
inline constexpr CssColour yellow500{Palette::yellow500};
inline constexpr CssColour yellow600{Palette::yellow600};
inline constexpr CssColour yellow700{Palette::yellow700};
inline constexpr CssColour yellow800{Palette::yellow800};
inline constexpr CssColour yellow900{Palette::yellow900};
inline constexpr CssColour green50{Palette::green50};
inline constexpr CssColour green100{Palette::green100};
inline constexpr CssColour green200{Palette::green200};
inline constexpr CssColour green300{Palette::green300};
inline constexpr CssColour green400{Palette::green400};
inline constexpr CssColour green500{Palette::green500};
inline constexpr CssColour green600{Palette::green600};
inline constexpr CssColour green700{Palette::green700};
inline constexpr CssColour green800{Palette::green800};
inline constexpr CssColour green900{Palette::green900};
inline constexpr CssColour emerald50{Palette::emerald50};
inline constexpr CssColour emerald100{Palette::emerald100};
inline constexpr CssColour emerald200{Palette::emerald200};
inline constexpr CssColour emerald300{Palette::emerald300};
inline constexpr CssColour emerald400{Palette::emerald400};
inline constexpr CssColour emerald500{Palette::emerald500};
// Leading zeros are kept because six digits are always written: this one is "#059669".
inline constexpr CssColour emerald600{Palette::emerald600};
inline constexpr CssColour emerald700{Palette::emerald700};
inline constexpr CssColour emerald800{Palette::emerald800};
inline constexpr CssColour emerald900{Palette::emerald900};
inline constexpr CssColour teal50{Palette::teal50};
inline constexpr CssColour teal100{Palette::teal100};
inline constexpr CssColour teal200{Palette::teal200};
inline constexpr CssColour teal300{Palette::teal300};
inline constexpr CssColour teal400{Palette::teal400};
inline constexpr CssColour teal500{Palette::teal500};
inline constexpr CssColour teal600{Palette::teal600};
inline constexpr CssColour teal700{Palette::teal700};
inline constexpr CssColour teal800{Palette::teal800};
inline constexpr CssColour teal900{Palette::teal900};
inline constexpr CssColour sky50{Palette::sky50};
inline constexpr CssColour sky100{Palette::sky100};
inline constexpr CssColour sky200{Palette::sky200};
inline constexpr CssColour sky300{Palette::sky300};
inline constexpr CssColour sky400{Palette::sky400};
inline constexpr CssColour sky500{Palette::sky500};
inline constexpr CssColour sky600{Palette::sky600};
inline constexpr CssColour sky700{Palette::sky700};
inline constexpr CssColour sky800{Palette::sky800};
inline constexpr CssColour sky900{Palette::sky900};
inline constexpr CssColour blue50{Palette::blue50};
inline constexpr CssColour blue100{Palette::blue100};
inline constexpr CssColour blue200{Palette::blue200};
inline constexpr CssColour blue300{Palette::blue300};
inline constexpr CssColour blue400{Palette::blue400};
inline constexpr CssColour blue500{Palette::blue500};
inline constexpr CssColour blue600{Palette::blue600};
inline constexpr CssColour blue700{Palette::blue700};
inline constexpr CssColour blue800{Palette::blue800};
inline constexpr CssColour blue900{Palette::blue900};
inline constexpr CssColour indigo50{Palette::indigo50};
inline constexpr CssColour indigo100{Palette::indigo100};
inline constexpr CssColour indigo200{Palette::indigo200};
inline constexpr CssColour indigo300{Palette::indigo300};
inline constexpr CssColour indigo400{Palette::indigo400};
inline constexpr CssColour indigo500{Palette::indigo500};
inline constexpr CssColour indigo600{Palette::indigo600};
inline constexpr CssColour indigo700{Palette::indigo700};
inline constexpr CssColour indigo800{Palette::indigo800};
inline constexpr CssColour indigo900{Palette::indigo900};
inline constexpr CssColour violet50{Palette::violet50};
inline constexpr CssColour violet100{Palette::violet100};
inline constexpr CssColour violet200{Palette::violet200};
inline constexpr CssColour violet300{Palette::violet300};
inline constexpr CssColour violet400{Palette::violet400};
inline constexpr CssColour violet500{Palette::violet500};
inline constexpr CssColour violet600{Palette::violet600};
inline constexpr CssColour violet700{Palette::violet700};
inline constexpr CssColour violet800{Palette::violet800};
inline constexpr CssColour violet900{Palette::violet900};
inline constexpr CssColour purple50{Palette::purple50};
inline constexpr CssColour purple100{Palette::purple100};
inline constexpr CssColour purple200{Palette::purple200};
inline constexpr CssColour purple300{Palette::purple300};
inline constexpr CssColour purple400{Palette::purple400};
inline constexpr CssColour purple500{Palette::purple500};
inline constexpr CssColour purple600{Palette::purple600};
inline constexpr CssColour purple700{Palette::purple700};
inline constexpr CssColour purple800{Palette::purple800};
inline constexpr CssColour purple900{Palette::purple900};
// From here on come the colours outside the full scales, in the same order as in Palette, which
// makes a missing pair easy to spot.
inline constexpr CssColour white{Palette::white};
inline constexpr CssColour black{Palette::black};
inline constexpr CssColour coffee50{Palette::coffee50};
inline constexpr CssColour coffee400{Palette::coffee400};
inline constexpr CssColour coffee500{Palette::coffee500};
inline constexpr CssColour coffee600{Palette::coffee600};
inline constexpr CssColour coffee800{Palette::coffee800};
inline constexpr CssColour peach100{Palette::peach100};
inline constexpr CssColour cream50{Palette::cream50};
inline constexpr CssColour goldenrod50{Palette::goldenrod50};
inline constexpr CssColour goldenrod200{Palette::goldenrod200};
inline constexpr CssColour goldenrod300{Palette::goldenrod300};
inline constexpr CssColour goldenrod700{Palette::goldenrod700};
inline constexpr CssColour goldenrod900{Palette::goldenrod900};
inline constexpr CssColour mint50{Palette::mint50};
inline constexpr CssColour leaf50{Palette::leaf50};
// As in Palette, the spelling separates this "#757575" from gray600, "#4B5563".
inline constexpr CssColour grey600{Palette::grey600};
inline constexpr CssColour stone200{Palette::stone200};
inline constexpr CssColour stone300{Palette::stone300};
inline constexpr CssColour mist50{Palette::mist50};
inline constexpr CssColour mist100{Palette::mist100};
inline constexpr CssColour mist150{Palette::mist150};
inline constexpr CssColour night800{Palette::night800};
inline constexpr CssColour night900{Palette::night900};
inline constexpr CssColour navy900{Palette::navy900};
inline constexpr CssColour ink950{Palette::ink950};
inline constexpr CssColour slate25{Palette::slate25};
inline constexpr CssColour crimson100{Palette::crimson100};
inline constexpr CssColour crimson600{Palette::crimson600};
inline constexpr CssColour crimson800{Palette::crimson800};
inline constexpr CssColour forest800{Palette::forest800};
inline constexpr CssColour forest900{Palette::forest900};
inline constexpr CssColour forest950{Palette::forest950};
inline constexpr CssColour fern700{Palette::fern700};
inline constexpr CssColour saffron500{Palette::saffron500};
// The pairing is kept by hand up to this last entry: a colour added to Palette gets no text form
// until a line for it is added here as well, whereas a changed value is picked up on the next
// build.
inline constexpr CssColour linen50{Palette::linen50};
} // namespace Css

} // namespace AppTheme

namespace AppTheme {

// A style sheet with its palette names (%slate200, %green700, %white …) written as the
// colours they name. Names that are not palette names, and %1-style arguments, are left
// as they stand.
QString sheet(const QString &text);

} // namespace AppTheme
