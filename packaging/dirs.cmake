# dirs.cmake -- the installed layout, Debian's for games: programs in PREFIX/games, the show
# itself in PREFIX/lib/games/lasiko, its data/ in PREFIX/share/games/lasiko. Included by the
# install rules and by the data-folder lookup, which both need the same relative paths.
include(GNUInstallDirs)
set(LASIKO_INSTALL_GAMESDIR "games" CACHE STRING "Programs on the path, relative to the prefix")
set(LASIKO_INSTALL_LIBEXECDIR "lib/games/lasiko" CACHE STRING "The show's own executable, relative to the prefix")
set(LASIKO_INSTALL_DATADIR "${CMAKE_INSTALL_DATAROOTDIR}/games/lasiko" CACHE STRING
    "Folder holding the installed data/, relative to the prefix")
# From the programs' folder to the others: the launcher and the programs find their files
# through these, so an installed tree works under any prefix or unpacked anywhere.
cmake_path(RELATIVE_PATH LASIKO_INSTALL_DATADIR BASE_DIRECTORY ${LASIKO_INSTALL_GAMESDIR}
           OUTPUT_VARIABLE LASIKO_GAMES_TO_DATA)
cmake_path(RELATIVE_PATH LASIKO_INSTALL_LIBEXECDIR BASE_DIRECTORY ${LASIKO_INSTALL_GAMESDIR}
           OUTPUT_VARIABLE LASIKO_GAMES_TO_LIBEXEC)
