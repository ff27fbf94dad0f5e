// anchor of the shared precompiled header
