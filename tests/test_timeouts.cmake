# Read by ctest after the discovered tests, with ctest's old policies unless set here.
cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)

# A test whose work is hashing gigabytes takes time in proportion to the processor it gets: on a
# machine loaded eightfold the usual bound would end it while it still works correctly.
set_tests_properties("Md5.InputsBeyondFourGiB" PROPERTIES TIMEOUT 900)

# Tests that take more than a second on an idle machine carry the label "slow", added to any
# label they have: `ctest -LE slow` is the quick set to try a change against. Whole suites where
# every test is slow, single tests otherwise (a parameterised test by its full name).
set(_slow_suites
  LinkFaultTest
  RestartUnderStreamTest
  SoakTest
  StopDuringRestoreTest)
set(_slow_tests
  # common
  Logging.GlobalLogIsFlushedPeriodicallyAndReceivesLogErrors
  Md5.InputsBeyondFourGiB
  # network
  SendQueueTest.SixteenThreadsOfLargeRequestsToAStalledControllerKeepMemoryBounded
  StreamTest.ADisorderedNetworkHandsOutEveryStateOnceInOrderAndSaysWhatItDropped
  StreamTest.DatagramsQueuedBeforeTheStreamWasAskedForAgainDoNotCount
  StreamTest.FirstPacketWaitIsThreeSecondsByDefault
  StreamTest.OnlyTheControllersAddressIsTaken
  TcpClientTest.DeliversSplitJoinedAndCapSizedMessagesAndDropsAnOversizedOne
  TcpClientTest.EachConnectionIsReportedByTheThreadThatMadeItAndKeptAlive
  TcpClientTest.ReconnectsAboutOneSecondAfterTheControllerDropsTheLink
  TcpClientTest.RefusedOrEmptyAddressFailsPromptlyAndNeverRetries
  TcpClientTest.StopIsIdempotentAndSafeBeforeStart
  XServiceDispatchTest.AMessageOverTheCapDropsTheLinkWhichComesBackWithinASecond
  XServiceDispatchTest.ASetterWaitsForTheRunningCallbackButNeverForItself
  XServiceDispatchTest.ReplyCallbacksRunOnceAndNeverAfterTheirLinkOrOwnerIsGone
  XServiceTest.ADroppedLinkWakesEveryWaiterWithin100msThenReconnects
  Requests/SilentController.LosesTheLinkOnlyWhenNothingAtAllComes/two_in_a_row
  Requests/SilentController.LosesTheLinkOnlyWhenNothingAtAllComes/something_read_between
  # motion_control
  MotionQueue.CommandsQueuedForALostConnectionFailInsteadOfGoingOutOnTheNext
  # robot_impl
  EventDrops.EveryDropOfABurstIsCounted
  RobotTest.LinkOutlivesTheImplementation
  RobotTest.RepliesKeepFlowingUnderAnEventFloodWithASlowCallback
  RobotTest.ThrowingConnectionHandlerIsLogged
  RobotTest.WatchesAgainAfterTheControllerDropsTheLink
  Steps/SilentAfterTheSystemInformation.FailsTheConnectionOnlyWhenSilent/silent_at_motion_control_s_reset
  Steps/SilentAfterTheSystemInformation.FailsTheConnectionOnlyWhenSilent/silent_at_the_ports
  # robot
  Each/ImportAfterDropTest.AnImportRightAfterTheFileLinkDroppedSucceeds/closed_and_connected_again_while_the_announcement_is_answered
  Each/RefusedSwitchTest.ARefusedSwitchLeavesTheModeInForceWorking/state_query_silent
  LifecycleTest.ExtensionsOutliveTheRobot
  LifecycleTest.TheConnectionHandlerSeesDropAndReconnect
  StateStreamTest.ARestartWithoutAStreamStillTellsTheLocalAddress
  StateStreamTest.WhatTheOldControllerLeftQueuedIsNoSignOfTheNewStream
  # force_control
  ForceControlTest.SlowWaitConditionRunsOutAfterTheLoweredWait
  # upgrade
  Exchanges/LateSecondReply.OfAnEarlierExchangeIsNeverTheNextCallsVerdict/a_refusal_whose_second_reply_never_comes_next_accepted
  Frames/RefusedBackupFrame.OrOneNotReceivedWritesNoFile/no_frame
  Replies/UpgradeReplies.AreEachJudgedAsTheyArrive/no_second_reply
  UpgradeTest.ASecondCallWhileOneRunsIsRefusedAtOnce
  UpgradeTest.AnUnreadableReplyIsConsumedAndTheLinkKept)

# The discovered tests of every program are in its <program>_TESTS list. A name above that no
# longer exists in a suite that does was renamed: say so, or it silently joins the quick set.
get_cmake_property(_lists VARIABLES)
list(FILTER _lists INCLUDE REGEX "^test_.+_TESTS$")
set(_seen "")
foreach(_list IN LISTS _lists)
  foreach(_test IN LISTS ${_list})
    string(REGEX REPLACE "^([^/.]+/)?([^./]+)\\..*$" "\\2" _suite "${_test}")
    list(APPEND _seen "${_suite}")
    if(_suite IN_LIST _slow_suites OR _test IN_LIST _slow_tests)
      set_tests_properties("${_test}" PROPERTIES LABELS slow)
      list(APPEND _seen "${_test}")
    endif()
  endforeach()
endforeach()
foreach(_test IN LISTS _slow_tests)
  string(REGEX REPLACE "^([^/.]+/)?([^./]+)\\..*$" "\\2" _suite "${_test}")
  if(_suite IN_LIST _seen AND NOT _test IN_LIST _seen)
    message(WARNING "test_timeouts.cmake: no test ${_test} to label slow")
  endif()
endforeach()
cmake_policy(POP)
