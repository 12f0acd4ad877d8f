# Tests that take more than a second on an idle machine carry the label "slow", added to any
# label they have: the quick set (tools/run-tests.sh --quick) leaves them out. Whole suites where
# every test is slow, single tests otherwise (a parameterised test by its full name). Read by
# tests/CMakeLists.txt, which builds the quick set's filters from it, and by test_timeouts.cmake,
# which labels the discovered tests.
set(_slow_suites
  RestartUnderStreamTest
  HandleRelease
  SoakTest
  TimedOutExchange)
set(_slow_tests
  # common
  Logging.GlobalLogIsFlushedPeriodicallyAndReceivesLogErrors
  Md5.InputsBeyondFourGiB
  # network
  SendQueueTest.SixteenThreadsOfLargeRequestsToAStalledControllerKeepMemoryBounded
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
