// Built-in values of the FTP settings: the settings file only replaces them
// with a non-empty value, so these are what a site without FTP lines uses.
#pragma once

constexpr const char* kDefaultFtpHost = "ftp.quilsoftware.com";
constexpr const char* kDefaultFtpUserName = "quilsales";
constexpr const char* kDefaultFtpPassword = "WyRomb7";
