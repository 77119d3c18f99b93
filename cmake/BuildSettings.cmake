# Settings of the build. Each can be overridden at run time by the environment variable of
# the same name; an empty backend URL means there is no backend client (offline mode).
set(KAVENDU_SUPABASE_URL "" CACHE STRING "Backend project URL (empty: offline local-only mode)")
set(KAVENDU_SUPABASE_ANON_KEY "" CACHE STRING "Backend public anonymous key")
set(KAVENDU_INSPECTION_BASE_URL "https://inspect.kavendu.app" CACHE STRING "Document-inspection viewer base address")
set(KAVENDU_PASSPORT_BASE_URL "https://passport.kavendu.app" CACHE STRING "Public product-passport base address")
# The two texts appended to a PIN before hashing. Every device of one installation base must
# use the same values: hashes on the backend's profiles rows are made with them.
set(KAVENDU_PIN_PEPPER ":wovelinq_key_r7x" CACHE STRING "Text appended to a PIN before the PBKDF2 hash")
set(KAVENDU_LEGACY_PIN_PEPPER ":wovelinq_mark_r3k" CACHE STRING "Text of the older SHA-256 PIN hash")
set(KAVENDU_COMPANY_NAME "Duvevor" CACHE STRING "Company name of the program resources")
set(KAVENDU_LEGAL_NOTICE "Copyright (C) 2026 Duvevor" CACHE STRING "Legal notice of the program resources")
set(KAVENDU_PROBE_DNS_PRIMARY "1.1.1.1" CACHE STRING "Reachability probe: first public DNS resolver (IP address)")
set(KAVENDU_PROBE_DNS_SECONDARY "8.8.8.8" CACHE STRING "Reachability probe: second public DNS resolver (IP address)")
set(KAVENDU_PROBE_DNS_PORT "53" CACHE STRING "Reachability probe: TCP port of the resolvers")
set(KAVENDU_PROBE_PUBLIC_HOST "google.com" CACHE STRING "Reachability probe: well-known public host name")
set(KAVENDU_PROBE_CONNECT_TIMEOUT_MS "3000" CACHE STRING "Reachability probe: TCP connect time-out (ms)")
set(KAVENDU_PROBE_LOOKUP_TIMEOUT_MS "4000" CACHE STRING "Reachability probe: DNS lookup time-out (ms)")
# Up to three phone fragments (nine digits each, comma-separated) of demonstration accounts
# whose credit review shows stand-in farm figures while the backend knows none. Empty: no
# demonstration accounts, so no real farmer is ever shown stand-in figures.
set(KAVENDU_CREDIT_DEMO_PHONES "" CACHE STRING "Credit review: demonstration account phone fragments")
# Limits of what the backend may make the client wait for or hold. The idle time-out of a
# request is 20 s and restarts with every byte, so the overall deadline is what ends a
# reply that trickles.
set(KAVENDU_REQUEST_DEADLINE_MS "60000" CACHE STRING "Overall deadline of one backend request (ms)")
set(KAVENDU_MAX_REPLY_BODY_BYTES "67108864" CACHE STRING "Largest backend reply body read (bytes)")
set(KAVENDU_MAX_REALTIME_FRAME_BYTES "8388608" CACHE STRING "Largest realtime message read (bytes)")
# Map tiles (XYZ templates: {x}, {y}, {z}; {s} rotates the sub-domains a, b and c). An
# empty template draws the map's overlays on a plain ground. The plot import preview has a
# street map of its own, from one host.
set(KAVENDU_TILE_SATELLITE_TEMPLATE "https://mt1.google.com/vt/lyrs=s&x={x}&y={y}&z={z}" CACHE STRING "Satellite imagery tile template")
set(KAVENDU_TILE_STREET_TEMPLATE "https://{s}.tile.openstreetmap.org/{z}/{x}/{y}.png" CACHE STRING "Street map tile template")
set(KAVENDU_TILE_IMPORT_PREVIEW_TEMPLATE "https://tile.openstreetmap.org/{z}/{x}/{y}.png" CACHE STRING "Street tile template of the plot import preview (one host)")

# The stock pictures of the six agrovet product categories: an https address in which
# {key} stands for fertilizer, seed, crop_protection, animal_health, tools or general.
# Empty: the category's icon stands in for its picture.
set(KAVENDU_AGROVET_CATEGORY_PICTURE_TEMPLATE "" CACHE STRING "Address template of the agrovet category pictures")

# The agrovet product scanner's five test barcodes, offered as chips that fill the
# add-product form as a scan of them would. A build may turn them off.
option(KAVENDU_AGROVET_DEMO_BARCODES "Offer the agrovet scanner's test barcodes" ON)

configure_file(${CMAKE_SOURCE_DIR}/src/app/platform/build_settings.cpp.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.cpp @ONLY)
