// The device paths the library works on, as its header names them.
#pragma once

namespace trellane_tool {

inline constexpr char kFactoryDir[] = "/efs/FactoryApp";
inline constexpr char kTestNvPath[] = "/efs/FactoryApp/test_nv";
inline constexpr char kHistNvPath[] = "/efs/FactoryApp/hist_nv";
inline constexpr char kFdataPath[] = "/efs/FactoryApp/fdata";
inline constexpr char kMpsCodePath[] = "/efs/imei/mps_code.dat";
inline constexpr char kSalesCodePath[] = "/system/csc/sales_code.dat";
inline constexpr int kMpsCodeChars = 3;

inline constexpr const char* kLibraryPaths[] = {kFactoryDir, kTestNvPath,  kHistNvPath,
                                                kFdataPath,  kMpsCodePath, kSalesCodePath};

}  // namespace trellane_tool
