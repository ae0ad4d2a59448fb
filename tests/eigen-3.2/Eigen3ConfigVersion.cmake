# Stands in for the package version file of an Eigen 3.2 release: it accepts any request.
set(PACKAGE_VERSION 3.2.10)
set(PACKAGE_VERSION_COMPATIBLE TRUE)
