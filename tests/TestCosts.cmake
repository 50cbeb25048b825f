# Costs of the longest tests, in seconds of a run on the development machine, so that ctest starts them
# first (it starts tests by cost, highest first; a test without one costs 0). Names that no longer exist
# are ignored. After a run, build/Testing/Temporary/CTestCostData.txt holds every test's time.
foreach(entry
        "RufflePlayer.ExportedFramesPlayAsTheMovieDrawsThem=30"
        "RufflePlayer.FilesInTheFormatsOwnTermsPlayAsTheReaderDrawsThem=20")
    string(REGEX MATCH "^(.*)=([0-9]+)$" ignored "${entry}")
    set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES COST ${CMAKE_MATCH_2})
endforeach()
