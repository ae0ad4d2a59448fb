# Stands in for the package configuration of an Eigen 3.2 release, which fem1d refuses
# before it looks at anything the configuration provides.
