// The translation unit that builds the precompiled headers of cmake/pch/.
