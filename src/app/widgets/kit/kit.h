#pragma once

// The widget kit: the building blocks every screen draws with, in the theme's tokens.
#include "widgets/kit/kit_bars.h"
#include "widgets/kit/kit_buttons.h"
#include "widgets/kit/kit_cards.h"
#include "widgets/kit/kit_chips.h"
#include "widgets/kit/kit_column_cards.h"
#include "widgets/kit/kit_entry_fields.h"
#include "widgets/kit/kit_footer_notices.h"
#include "widgets/kit/kit_icon_label.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_notices.h"
#include "widgets/kit/kit_rows.h"
#include "widgets/kit/kit_spinner.h"
#include "widgets/kit/kit_states.h"
#include "widgets/kit/kit_steps.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
