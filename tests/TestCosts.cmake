# Costs of the longest tests, in seconds of a run on the development machine, so that ctest starts them
# first (it starts tests by cost, highest first; a test without one costs 0). Names that no longer exist
# are ignored. After a run, build/Testing/Temporary/CTestCostData.txt holds every test's time.
set(costs
    "RufflePlayer.ExportedFramesPlayAsTheMovieDrawsThem=30"
    "RufflePlayer.FilesInTheFormatsOwnTermsPlayAsTheReaderDrawsThem=25")
# The SWF player's fill table, one test a case (about 20 s each, most of it the browser's start).
foreach(fill linear-pad linear-reflect linear-repeat radial-pad radial-reflect radial-repeat
             linear-reflect-turned radial-repeat-turned linear-rgb smooth-clipped-offset smooth-tiled-offset
             smooth-clipped-4x smooth-tiled-4x clipped-far tiled-turned tiled-placed-turned smooth-tiled-turned)
    string(REPLACE "-" "_" name ${fill})
    list(APPEND costs "Fills/RufflePlayerFill.SpreadGradientsAndBitmapSamplesPlayAsTheReaderDrawsThem/${name}  # GetParam() = ${fill}=20"
         "GradientFills/RufflePlayerExportedFill.ReadAndExportedSpreadGradientsPlayAsTheMovieDrawsThem/${name}  # GetParam() = ${fill}=20")
endforeach()
# The preview view's SWF frames played in the SWF player (the export of four frames, then the browser).
list(APPEND costs "PreviewExportRunTest.EachExportedSwfFramePlaysInRuffleAsTheViewsMovieDrawsIt=50")
foreach(entry IN LISTS costs)
    string(REGEX MATCH "^(.*)=([0-9]+)$" ignored "${entry}")
    set_tests_properties("${CMAKE_MATCH_1}" PROPERTIES COST ${CMAKE_MATCH_2})
endforeach()
