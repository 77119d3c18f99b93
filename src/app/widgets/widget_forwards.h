#pragma once

// Declarations of the Qt widget and layout classes that page and dialog headers hold
// pointers to, so a header that only names them needs neither their full headers nor its
// own list of declarations. A source file that uses one includes its Qt header as usual.

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
