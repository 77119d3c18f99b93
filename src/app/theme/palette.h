#pragma once

#include <QtGui/QRgb>

class QString;

// The colour scale the screens draw from, by hue and lightness (50 the lightest, 900 the
// darkest), with the few colours of the style that stand outside it (the coffee browns, the
// warm golds, the near-black grounds). A screen names a colour from here or from the
// semantic tokens of AppTheme::Color, never by its number.
namespace AppTheme::Palette {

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
inline constexpr QRgb black = 0xFF000000;
inline constexpr QRgb coffee50 = 0xFFF5EBE0;
inline constexpr QRgb coffee400 = 0xFFA67B5B;
inline constexpr QRgb coffee500 = 0xFF8B5A2B;
inline constexpr QRgb coffee600 = 0xFF7A5230;
inline constexpr QRgb coffee800 = 0xFF5C4033;
inline constexpr QRgb peach100 = 0xFFFDE7D9;
inline constexpr QRgb cream50 = 0xFFFFF7E6;
inline constexpr QRgb goldenrod50 = 0xFFFFF8E1;
inline constexpr QRgb goldenrod200 = 0xFFFFE082;
inline constexpr QRgb goldenrod300 = 0xFFFFD54F;
inline constexpr QRgb goldenrod700 = 0xFFFFA000;
inline constexpr QRgb goldenrod900 = 0xFFFF6F00;
inline constexpr QRgb mint50 = 0xFFE0F2F1;
inline constexpr QRgb leaf50 = 0xFFE6F4EA;
inline constexpr QRgb grey600 = 0xFF757575;
inline constexpr QRgb stone200 = 0xFFE7E5DF;
inline constexpr QRgb stone300 = 0xFFD4D1CA;
inline constexpr QRgb mist50 = 0xFFEEF4FF;
inline constexpr QRgb mist100 = 0xFFE8EEF3;
inline constexpr QRgb mist150 = 0xFFEEF2F6;
inline constexpr QRgb night800 = 0xFF111C2E;
inline constexpr QRgb night900 = 0xFF0B1220;
inline constexpr QRgb navy900 = 0xFF0B1F3A;
inline constexpr QRgb ink950 = 0xFF0B0F14;

} // namespace AppTheme::Palette

namespace AppTheme {

// A style sheet with its palette names (%slate200, %green700, %white …) written as the
// colours they name. Names that are not palette names, and %1-style arguments, are left
// as they stand.
QString sheet(const QString &text);

} // namespace AppTheme
