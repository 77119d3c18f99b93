#pragma once

// The widget kit: the building blocks every screen draws with, in the theme's tokens.
#include "widgets/kit/kit_bars.h"
#include "widgets/kit/kit_busy_button.h"
#include "widgets/kit/kit_buttons.h"
#include "widgets/kit/kit_cards.h"
#include "widgets/kit/kit_chips.h"
#include "widgets/kit/kit_labelled_fields.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_notices.h"
#include "widgets/kit/kit_rows.h"
#include "widgets/kit/kit_states.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
