set client_min_messages = warning;
-- Change notices of workspaces, memberships and invitations, so that a member's screens follow a
-- rename, a role change or a removal as it happens. Each reaches those row-level security lets
-- read the row as the change left it; a deleted row (a member removed, or leaving) reaches every
-- subscriber whose filter its old row matches, the removed member's own "user_id" filter included.
-- Safe to run again.
select public.use_realtime('organizations', 'id', 'owner_id');
select public.use_realtime('organization_members', 'organization_id', 'user_id');
select public.use_realtime('organization_invites', 'organization_id');
