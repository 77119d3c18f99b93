# Settings of the build. Each can be overridden at run time by the environment variable of
# the same name; an empty backend URL means there is no backend client (offline mode).
set(KAVENDU_SUPABASE_URL "" CACHE STRING "Backend project URL (empty: offline local-only mode)")
set(KAVENDU_SUPABASE_ANON_KEY "" CACHE STRING "Backend public anonymous key")
set(KAVENDU_INSPECTION_BASE_URL "https://inspect.kavendu.app" CACHE STRING "Document-inspection viewer base address")
set(KAVENDU_PASSPORT_BASE_URL "https://passport.kavendu.app" CACHE STRING "Public product-passport base address")
set(KAVENDU_COMPANY_NAME "Duvevor" CACHE STRING "Company name of the program resources")
set(KAVENDU_LEGAL_NOTICE "Copyright (C) 2026 Duvevor" CACHE STRING "Legal notice of the program resources")

configure_file(${CMAKE_SOURCE_DIR}/src/app/platform/build_settings.cpp.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.cpp @ONLY)
