#The editor's side of the disk broker (Windows): the client disk object and the start-up path
#that reaches or starts Sectorgate.Qt - free.
add_library(BrokerProxy STATIC ${CMAKE_CURRENT_LIST_DIR} /
            BrokerProxy.cpp ${CMAKE_CURRENT_LIST_DIR} / BrokerStartup.cpp)
    target_include_directories(BrokerProxy PUBLIC ${CMAKE_CURRENT_LIST_DIR})
        target_link_libraries(BrokerProxy PUBLIC DiskIO SectorgateClient)
