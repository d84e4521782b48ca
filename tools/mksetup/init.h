// init: a first description for a product folder, every key with its
// meaning and default, so that a vendor starts from a file that builds.
#pragma once

#include <string>

// The description's text (LF line ends) for the product in productFolder,
// with paths relative to the folder the description will lie in.
std::string DescribeProduct(const std::string& productFolder, const std::string& descriptionFolder);
